#include "AboutTexts.h"

#include <QStringList>

#include "VersionText.h"

namespace velquist {

QString versionText(int major, int minor, int revision) {
    return QString::fromStdString(DottedVersion(major, minor, 0, revision)) + QStringLiteral("版");
}

QString ownVersionText() { return QString::fromStdString(BuildVersion()) + QStringLiteral("版"); }

QString agreementText() {
    const QStringList lines = {
        QStringLiteral("一旦注册成为 Zantelle 用户，即代表你同意并保证："),
        QStringLiteral("（a）你提交的个人信息是真实、准确、完整的"),
        QStringLiteral("（b）你会不断更新个人资料，以符合及时、详尽、准确的要求"),
        QStringLiteral("（c）你在使用服务时不会违反任何适用的国家法律或法规"),
        QStringLiteral("（d）你在使用服务时不会违反 Zantelle 一切有效的管理办法和规定"),
    };
    return lines.join(QStringLiteral("\r\n"));
}

}  // namespace velquist
