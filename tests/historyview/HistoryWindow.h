// The main window with its history attached, over a temporary executable folder (so the history
// lies there too), and a server started in the test.
#pragma once

#include "app/WindowFixture.h"
#include "history/HistoryCalls.h"
#include "history/HistoryStore.h"
#include "historyview/HistoryAttachment.h"
#include "historyview/HistoryPage.h"
#include "historyview/HistoryTableModel.h"
#include "platform/ui/PageControl.h"

#include <QLineEdit>
#include <QTableView>

namespace qev::test {

class HistoryWindow : public WindowFixture {
protected:
    void SetUp() override {
        WindowFixture::SetUp();
        eServer(*window)->setText(server.url());
    }

    QString historyFile() const { return path("qevtester.history"); }
    void attach() { history = &assembly->attachHistory(); }
    historyview::HistoryPage* page() const { return history->page(); }
    historyview::HistoryTableModel* model() const { return page()->model(); }

    // Chooses the "History" tab and waits until the whole list and the columns of the rows in
    // sight are there.
    void showHistory() {
        pcResponse(*window)->setActivePageIndex(pcResponse(*window)->indexOf(page()));
        waitForList();
    }
    void waitForList() {
        ASSERT_TRUE(QTest::qWaitFor(
            [this] { return !model()->listing() && (model()->rowCount() == 0 || model()->entryAt(0)); },
            10000))
            << "the list did not arrive";
    }
    // The text of one cell.
    QString cell(int row, int column) const { return model()->index(row, column).data().toString(); }
    QList<qint64> listedIds() const {
        QList<qint64> ids;
        for (int row = 0; row < model()->rowCount(); ++row)
            ids << model()->idAt(row);
        return ids;
    }
    void select(int row) { page()->table()->selectRow(row); }
    void selectIds(std::initializer_list<qint64> ids) {
        page()->table()->clearSelection();
        for (const qint64 id : ids)
            page()->table()->selectionModel()->select(model()->index(model()->rowOf(id), 0),
                                                      QItemSelectionModel::Select |
                                                          QItemSelectionModel::Rows);
    }
    // The calls of the window recorded and listed on top.
    void waitForRows(int rows) {
        history->waitUntilRecorded();
        ASSERT_TRUE(QTest::qWaitFor([&] { return model()->rowCount() == rows; }, 10000))
            << "rows listed: " << model()->rowCount();
    }

    TestHttpServer server{answering("<Response><Status>accepted</Status></Response>")};
    historyview::HistoryAttachment* history = nullptr; // the assembly's
};

} // namespace qev::test
