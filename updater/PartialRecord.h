#pragma once
#include <QByteArray>
#include <QString>

class QNetworkReply;

namespace updater {

// The record of a resumable download beside its data: "<name>.partial" holds the bytes so far and
// "<name>.partial-info" the address, the server's validator and whether that validator tells every version
// of the file apart. The data goes first and the record last, and the record goes first when either is
// dropped, so that a cut anywhere leaves either a record that vouches for its data or data nobody resumes.
class PartialRecord {
public:
    // The validator the server sent with an answer, as If-Range can send it back.
    struct Validator {
        QByteArray text;  // empty: none
        bool strong = false;
    };
    // A weak ETag may not be sent in If-Range: Last-Modified stands in, strong only when the file had stayed
    // unchanged for a while when the answer was made.
    static Validator ValidatorOf(const QNetworkReply& reply);

    explicit PartialRecord(const QString& finalPath);

    QString dataPath() const { return data_; }
    QString recordPath() const { return record_; }

    // Where `url` may be resumed from: the size of the data, with `validator` set; 0 when it starts whole.
    // A weak validator counts only when the result will be checked; a record without its strength (an
    // earlier updater's, which may vouch for another file's bytes) never.
    qint64 resumeOffset(const QString& url, bool resultChecked, QByteArray* validator) const;
    // Removes the record, then the data.
    void drop() const;
    // Removes the record alone; false when it is still there.
    bool dropRecord() const;
    // Writes the record for data that has just been started; false (and the reason logged) when it cannot.
    bool write(const QString& url, const Validator& validator) const;

private:
    QString data_;
    QString record_;
};

}  // namespace updater
