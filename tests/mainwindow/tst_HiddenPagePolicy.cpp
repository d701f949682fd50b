// The rules for a hidden page, apart from any engine: what rest each set of facts gives, and the discard
// delay tests and the bench shorten.
#include <QtTest>

#include "GuiTestEnvironment.h"
#include "HiddenPagePolicy.h"

using namespace velquist;

Q_DECLARE_METATYPE(velquist::PageRest)

class HiddenPagePolicyTest : public QObject {
    Q_OBJECT
private slots:
    void chooseRest_data();
    void chooseRest();
    void discardDelay_data();
    void discardDelay();
};

void HiddenPagePolicyTest::chooseRest_data() {
    QTest::addColumn<QString>("change");  // what differs from a page hidden past the delay, answered, idle
    QTest::addColumn<PageRest>("rest");
    QTest::newRow("hidden past the delay, nothing held: discarded") << "" << PageRest::Discarded;
    QTest::newRow("shown: active") << "shown" << PageRest::Active;
    QTest::newRow("before the delay: frozen") << "early" << PageRest::Frozen;
    QTest::newRow("engine keeps it active: active") << "engineActive" << PageRest::Active;
    QTest::newRow("engine allows freezing only: frozen") << "engineFrozen" << PageRest::Frozen;
    QTest::newRow("loading: active") << "loading" << PageRest::Active;
    QTest::newRow("playing sound: active") << "audible" << PageRest::Active;
    QTest::newRow("holds the member's input: frozen") << "held" << PageRest::Frozen;
    QTest::newRow("not yet answered: frozen") << "unknown" << PageRest::Frozen;
    QTest::newRow("may notify: active") << "notify" << PageRest::Active;
    QTest::newRow("may notify, before the delay: active") << "notify,early" << PageRest::Active;
    QTest::newRow("pop-up shows: frozen") << "popup" << PageRest::Frozen;
}

void HiddenPagePolicyTest::chooseRest() {
    QFETCH(QString, change);
    QFETCH(PageRest, rest);
    const QStringList changes = change.split(QLatin1Char(','), Qt::SkipEmptyParts);
    HiddenPageFacts facts;
    facts.hidden = !changes.contains(QLatin1String("shown"));
    facts.hiddenForMs = changes.contains(QLatin1String("early")) ? HiddenPagePolicy::kDiscardDelayMs - 1
                                                                 : HiddenPagePolicy::kDiscardDelayMs;
    facts.engineAllows = changes.contains(QLatin1String("engineActive"))   ? PageRest::Active
                         : changes.contains(QLatin1String("engineFrozen")) ? PageRest::Frozen
                                                                           : PageRest::Discarded;
    facts.loading = changes.contains(QLatin1String("loading"));
    facts.audible = changes.contains(QLatin1String("audible"));
    facts.holdsMemberInput = changes.contains(QLatin1String("held"));
    facts.inputUnknown = changes.contains(QLatin1String("unknown"));
    facts.mayNotify = changes.contains(QLatin1String("notify"));
    facts.popupShown = changes.contains(QLatin1String("popup"));
    QCOMPARE(HiddenPagePolicy::chooseRest(facts), rest);
}

void HiddenPagePolicyTest::discardDelay_data() {
    QTest::addColumn<QByteArray>("variable");
    QTest::addColumn<qint64>("delay");
    QTest::newRow("unset: five minutes") << QByteArray() << qint64(5 * 60 * 1000);
    QTest::newRow("shorter: taken") << QByteArray("2000") << qint64(2000);
    QTest::newRow("longer: ignored") << QByteArray("3600000") << qint64(5 * 60 * 1000);
    QTest::newRow("zero: ignored") << QByteArray("0") << qint64(5 * 60 * 1000);
    QTest::newRow("negative: ignored") << QByteArray("-5") << qint64(5 * 60 * 1000);
    QTest::newRow("not a number: ignored") << QByteArray("soon") << qint64(5 * 60 * 1000);
}

void HiddenPagePolicyTest::discardDelay() {
    QFETCH(QByteArray, variable);
    QFETCH(qint64, delay);
    if (variable.isNull())
        qunsetenv("VELQUIST_DISCARD_DELAY_MS");
    else
        qputenv("VELQUIST_DISCARD_DELAY_MS", variable);
    QCOMPARE(HiddenPagePolicy::discardDelayMs(), delay);
    qunsetenv("VELQUIST_DISCARD_DELAY_MS");
}

VQ_GUI_TEST_MAIN(HiddenPagePolicyTest, velquist::test::Platform::Offscreen, nullptr)

#include "tst_HiddenPagePolicy.moc"
