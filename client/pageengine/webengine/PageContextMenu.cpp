#include "PageContextMenu.h"

#include <QAction>
#include <QMenu>
#include <QWebEngineHistory>
#include <QWebEnginePage>

#include "PortalPage.h"

namespace velquist {

namespace {

using Flags = QWebEngineContextMenuRequest;

// Links a member's click opens outside the client; others (javascript:, file:) get no entry.
bool OpensOutside(const QUrl& url) {
    return !url.isEmpty() && judgeNewWindow(url, true) == PageRequestVerdict::openOutside;
}

}  // namespace

PageClickTarget clickTargetOf(const QWebEngineContextMenuRequest& request, QWebEnginePage& page) {
    PageClickTarget target;
    target.linkUrl = request.linkUrl();
    target.onImage =
        request.mediaType() == QWebEngineContextMenuRequest::MediaTypeImage && request.mediaUrl().isValid();
    target.hasSelection = !request.selectedText().isEmpty();
    target.editable = request.isContentEditable();
    target.editFlags = request.editFlags();
    target.canGoBack = page.history()->canGoBack();
    target.canGoForward = page.history()->canGoForward();
    return target;
}

QList<PageMenuEntry> pageMenuEntries(const PageClickTarget& target) {
    using E = PageMenuEntry;
    QList<E> entries{E::Back, E::Forward, E::Reload};
    if (OpensOutside(target.linkUrl)) entries << E::Separator << E::OpenLinkOutside << E::CopyLinkAddress;
    if (target.onImage) entries << E::Separator << E::SaveImageAs << E::CopyImage;
    if (target.editable)
        entries << E::Separator << E::Undo << E::Cut << E::Copy << E::Paste << E::SelectAll;
    else if (target.hasSelection)
        entries << E::Separator << E::Copy;
    entries << E::Separator << E::Print;
    return entries;
}

bool pageMenuEntryEnabled(PageMenuEntry entry, const PageClickTarget& target) {
    switch (entry) {
        case PageMenuEntry::Back:
            return target.canGoBack;
        case PageMenuEntry::Forward:
            return target.canGoForward;
        case PageMenuEntry::Undo:
            return target.editFlags.testFlag(Flags::CanUndo);
        case PageMenuEntry::Cut:
            return target.editFlags.testFlag(Flags::CanCut);
        case PageMenuEntry::Copy:
            return !target.editable || target.editFlags.testFlag(Flags::CanCopy);
        case PageMenuEntry::Paste:
            return target.editFlags.testFlag(Flags::CanPaste);
        case PageMenuEntry::SelectAll:
            return target.editFlags.testFlag(Flags::CanSelectAll);
        default:
            return true;
    }
}

QString pageMenuText(PageMenuEntry entry) {
    switch (entry) {
        case PageMenuEntry::Back:
            return QStringLiteral("后退");
        case PageMenuEntry::Forward:
            return QStringLiteral("前进");
        case PageMenuEntry::Reload:
            return QStringLiteral("重新加载");
        case PageMenuEntry::OpenLinkOutside:
            return QStringLiteral("在浏览器中打开链接");
        case PageMenuEntry::CopyLinkAddress:
            return QStringLiteral("复制链接地址");
        case PageMenuEntry::SaveImageAs:
            return QStringLiteral("图片另存为…");
        case PageMenuEntry::CopyImage:
            return QStringLiteral("复制图片");
        case PageMenuEntry::Undo:
            return QStringLiteral("撤销");
        case PageMenuEntry::Cut:
            return QStringLiteral("剪切");
        case PageMenuEntry::Copy:
            return QStringLiteral("复制");
        case PageMenuEntry::Paste:
            return QStringLiteral("粘贴");
        case PageMenuEntry::SelectAll:
            return QStringLiteral("全选");
        case PageMenuEntry::Print:
            return QStringLiteral("打印…");
        case PageMenuEntry::Separator:
            break;
    }
    return {};
}

QMenu* buildPageContextMenu(const PageClickTarget& target, QWidget* parent,
                            const std::function<void(PageMenuEntry)>& run) {
    auto* menu = new QMenu(parent);
    menu->setObjectName(QStringLiteral("pageContextMenu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    for (PageMenuEntry entry : pageMenuEntries(target)) {
        if (entry == PageMenuEntry::Separator) {
            menu->addSeparator();
            continue;
        }
        QAction* action = menu->addAction(pageMenuText(entry));
        action->setData(static_cast<int>(entry));
        action->setEnabled(pageMenuEntryEnabled(entry, target));
        QObject::connect(action, &QAction::triggered, menu, [run, entry] { run(entry); });
    }
    return menu;
}

}  // namespace velquist
