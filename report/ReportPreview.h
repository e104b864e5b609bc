#pragma once
// The preview of a print document: its pages one under another on a grey
// ground, each scaled so a whole page fits the view. A page is painted from
// the document only while it is in view, so the preview holds no picture of
// any page and costs the same for three pages or three thousand.
//
// The preview keeps its own copy of the document (a cheap, shared copy), so
// it goes on showing what it was given while the window rebuilds or discards
// its document. Keys: Page Up/Down a page, the arrows a step, Ctrl+Home and
// Ctrl+End the first and the last page.

#include "report/ReportDocument.h"

#include <QAbstractScrollArea>

namespace report {

class ReportPreview : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit ReportPreview(QWidget* parent = nullptr);

    // Shows the document from its first page.
    void showDocument(const ReportDocument& doc);
    int pageCount() const { return doc_.pageCount(); }
    // The page at the top of the view, 1-based (0: no pages).
    int currentPage() const;
    void setCurrentPage(int page);
    // The pages painted by the last paint, 0-based.
    const QList<int>& pagesPainted() const { return painted_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    // Screen pixels per twip that fit a whole page in the view.
    double scale() const;
    // The height of one page with the gap below it, in pixels.
    int pageStride() const;
    QRect pageRect(int index) const;
    void layoutPages();

    ReportDocument doc_;
    QList<int> painted_;
};

} // namespace report
