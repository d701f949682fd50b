#include "OwnPage.h"

namespace velquist {

namespace {

struct Words {
    QString heading;
    QString detail;
};

Words WordsFor(PageTrouble trouble, int status) {
    switch (trouble) {
        case PageTrouble::Unreachable:
            return {QStringLiteral("暂时无法连接到门户"),
                    QStringLiteral("请检查电脑的网络连接。网络恢复后，本页会自动重新连接。")};
        case PageTrouble::ServerError:
            return {QStringLiteral("门户暂时无法显示这个页面"),
                    QStringLiteral("门户的服务器出了问题（错误代码 %1）。请稍后再试。").arg(status)};
        case PageTrouble::Insecure:
            return {
                QStringLiteral("无法安全地连接到门户"),
                QStringLiteral("门户的安全证书未能通过验证，连接可能被他人冒充或窃听。"
                               "为保护您的信息，本程序不会打开这个页面。请稍后再试，或联系门户的管理员。")};
        case PageTrouble::Crashed:
            return {QStringLiteral("页面意外停止了运行"),
                    QStringLiteral("显示页面的组件出了问题，已自动重新打开过一次。请点击“重试”再打开。")};
    }
    return {};
}

// The top bar's blue and the tabs' light face, so the page reads as part of the window.
const char kPage[] = R"(<!DOCTYPE html>
<html lang="zh-CN"><head><meta charset="utf-8"><title>%1</title>
<style>
html, body { margin: 0; height: 100%; background: #eef4fb; }
body { display: flex; align-items: center; justify-content: center;
       font-family: "Microsoft YaHei", "SimSun", "Noto Sans CJK SC", "WenQuanYi Micro Hei", sans-serif; }
.box { max-width: 30em; padding: 28px 36px; background: #ffffff; border: 1px solid #9dbde3;
       border-top: 6px solid #1f64b4; border-radius: 4px; text-align: center; color: #33475b; }
h1 { font-size: 20px; color: #1f64b4; margin: 0 0 14px; }
p { font-size: 14px; line-height: 1.7; margin: 0 0 22px; }
a#retry { display: inline-block; padding: 7px 34px; font-size: 15px; color: #ffffff; background: #2a75c9;
          border: 1px solid #1f64b4; border-radius: 3px; text-decoration: none; }
a#retry:hover { background: #3a86da; }
</style></head>
<body><div class="box"><h1>%1</h1><p>%2</p><a id="retry" href="%3">重试</a></div></body></html>
)";

}  // namespace

QString ownPageHtml(PageTrouble trouble, const QUrl& retry, int status) {
    const Words words = WordsFor(trouble, status);
    return QString::fromUtf8(kPage).arg(words.heading.toHtmlEscaped(), words.detail.toHtmlEscaped(),
                                        retry.toString(QUrl::FullyEncoded).toHtmlEscaped());
}

}  // namespace velquist
