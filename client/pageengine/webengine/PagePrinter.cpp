#include "PagePrinter.h"

#include <QPrintDialog>
#include <QPrinter>
#include <QWebEngineView>

#include "LogCategories.h"
#include "MessageBox.h"

namespace velquist {

namespace {

const QString kPrintFailed = QStringLiteral("打印失败：页面没有打印出来。请检查打印机或文件位置后重试。");
const QString kTitle = QStringLiteral("Orrinda");

std::function<bool(QPrinter&)>& PrintDialogForTesting() {
    static std::function<bool(QPrinter&)> dialog;
    return dialog;
}

}  // namespace

PagePrinter::PagePrinter(QWebEngineView* view, QObject* parent) : QObject(parent), view_(view) {
    connect(view_, &QWebEngineView::printFinished, this, &PagePrinter::onFinished);
    connect(view_, &QWebEngineView::pdfPrintingFinished, this,
            [this](const QString& /*filePath*/, bool success) { onFinished(success); });
    // The page's own print button (window.print()).
    connect(view_, &QWebEngineView::printRequested, this, &PagePrinter::print);
}

PagePrinter::~PagePrinter() = default;

bool PagePrinter::isPrinting() const { return printer_ != nullptr; }

void PagePrinter::print() {
    if (isPrinting()) {
        qCInfo(lcBrowser) << "a print is under way: another was not started";
        return;
    }
    auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    bool accepted = false;
    if (PrintDialogForTesting()) {
        accepted = PrintDialogForTesting()(*printer);
    } else {
        QPrintDialog dialog(printer.get(), view_->window());
        accepted = dialog.exec() == QDialog::Accepted;
    }
    if (!accepted) return;
    printer_ = std::move(printer);
    // Printed to a PDF file, the engine writes the page's text as text; a printer gets the pages drawn at
    // its resolution.
    if (printer_->outputFormat() == QPrinter::PdfFormat && !printer_->outputFileName().isEmpty()) {
        view_->printToPdf(printer_->outputFileName(), printer_->pageLayout(), printer_->pageRanges());
        return;
    }
    view_->print(printer_.get());
}

void PagePrinter::onFinished(bool success) {
    if (printer_ == nullptr) return;
    if (!success) {
        qCInfo(lcBrowser) << "printing the page failed";
        MessageBox::Show(view_->window(), kPrintFailed, kTitle, QMessageBox::Warning, QMessageBox::Ok);
    }
    // Released once the engine is done with it.
    printer_.reset();
    emit finished(success);
}

void PagePrinter::setPrintDialogForTesting(std::function<bool(QPrinter&)> dialog) {
    PrintDialogForTesting() = std::move(dialog);
}

}  // namespace velquist
