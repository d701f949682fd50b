#include "DownloadList.h"

namespace velquist {

namespace {

DownloadList* g_current = nullptr;

// Finished downloads kept for the windows to show; older ones are forgotten.
constexpr qsizetype kFinishedKept = 20;

}  // namespace

DownloadList::DownloadList(QObject* parent) : QObject(parent) {
    Q_ASSERT_X(g_current == nullptr, "DownloadList", "one list at a time");
    g_current = this;
}

DownloadList::~DownloadList() {
    if (g_current == this) g_current = nullptr;
}

DownloadList* DownloadList::current() { return g_current; }

int DownloadList::add(const QString& path, bool runsCode) {
    Entry entry;
    entry.id = ++lastId_;
    entry.path = path;
    entry.runsCode = runsCode;
    entries_ << entry;
    emit added(entry.id);
    return entry.id;
}

void DownloadList::setProgress(int id, qint64 received, qint64 total) {
    Entry* entry = find(id);
    if (entry == nullptr || entry->state != State::Running) return;
    if (entry->received == received && entry->total == total) return;
    entry->received = received;
    entry->total = total;
    emit changed(id);
}

void DownloadList::finishDone(int id, const QString& path, bool renamed) {
    Entry* entry = find(id);
    if (entry == nullptr || entry->state != State::Running) return;
    entry->state = State::Done;
    entry->path = path;
    entry->renamed = renamed;
    if (entry->total >= 0) entry->received = entry->total;
    finish(*entry);
}

void DownloadList::finishFailed(int id, const QString& failure) {
    Entry* entry = find(id);
    if (entry == nullptr || entry->state != State::Running) return;
    entry->state = State::Failed;
    entry->failure = failure;
    finish(*entry);
}

void DownloadList::finishCancelled(int id) {
    Entry* entry = find(id);
    if (entry == nullptr || entry->state != State::Running) return;
    entry->state = State::Cancelled;
    finish(*entry);
}

void DownloadList::finish(Entry& entry) {
    const int id = entry.id;
    emit finished(id);
    // Bounded: a long run with many downloads keeps only the latest finished ones.
    qsizetype finishedCount = 0;
    for (const Entry& e : std::as_const(entries_)) finishedCount += e.state != State::Running ? 1 : 0;
    for (qsizetype i = 0; i < entries_.size() && finishedCount > kFinishedKept;) {
        if (entries_[i].state != State::Running && entries_[i].id != id) {
            entries_.removeAt(i);
            --finishedCount;
        } else {
            ++i;
        }
    }
}

std::optional<DownloadList::Entry> DownloadList::entry(int id) const {
    for (const Entry& e : entries_) {
        if (e.id == id) return e;
    }
    return std::nullopt;
}

QList<int> DownloadList::running() const {
    QList<int> ids;
    for (const Entry& e : entries_) {
        if (e.state == State::Running) ids << e.id;
    }
    return ids;
}

void DownloadList::cancel(int id) {
    const Entry* entry = find(id);
    if (entry != nullptr && entry->state == State::Running) emit cancelRequested(id);
}

DownloadList::Entry* DownloadList::find(int id) {
    for (Entry& e : entries_) {
        if (e.id == id) return &e;
    }
    return nullptr;
}

}  // namespace velquist
