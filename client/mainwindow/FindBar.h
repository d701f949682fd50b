#pragma once
#include <QWidget>

class QLabel;
class QLineEdit;
class QToolButton;

namespace velquist {

// The find bar along the bottom edge of the browser control: the text to find, the count of matches and
// buttons for the previous and next match and for closing. It wears the window's colour, as the rest of the
// window does. Typing searches as the member types; Enter goes to the next match, Shift+Enter to the
// previous one, Esc closes the bar. It only asks (findRequested) and shows the answer (showResult): the
// page does the searching.
class FindBar : public QWidget {
    Q_OBJECT
public:
    explicit FindBar(QWidget* parent);

    // Shows the bar with the focus in its text, all of it selected, and searches again for that text.
    void open();
    // Hides the bar and asks for an empty search, which clears the page's highlights.
    void dismiss();
    QString text() const;
    // What the count shows now.
    QString countText() const;

public slots:
    // The page's answer to the latest search.
    void showResult(int matches, int active);

signals:
    // Search for text in the page: the next match, or the previous one when backward; empty clears.
    void findRequested(const QString& text, bool backward);
    // The bar was closed (Esc or its close button).
    void dismissed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void findNext(bool backward);

    QLineEdit* edit_ = nullptr;
    QLabel* count_ = nullptr;
    QToolButton* previous_ = nullptr;
    QToolButton* next_ = nullptr;
    QToolButton* close_ = nullptr;
};

// The count of matches as the bar shows it: "第 2 项，共 5 项", "无匹配", and nothing for an empty search.
QString findCountText(bool searching, int matches, int active);

}  // namespace velquist
