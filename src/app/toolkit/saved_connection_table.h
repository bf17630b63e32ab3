// The list of the saved-connection picker: its data source (one line of text per saved connection)
// and its table view, which remembers the row last clicked and opens the row on a double-click.
#pragma once

#include <QAbstractListModel>
#include <QPointer>
#include <QStringList>
#include <QTableView>

namespace zorviftp::app {

class ZorviAlertDialog;

class ZorviSavedConnectionListDataSource final : public QAbstractListModel {
    Q_OBJECT
public:
    explicit ZorviSavedConnectionListDataSource(QStringList items = {}, QObject* parent = nullptr);

    [[nodiscard]] const QStringList& items() const { return items_; }
    void setItems(QStringList items);

    [[nodiscard]] int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    [[nodiscard]] QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    [[nodiscard]] Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    QStringList items_;
};

// 520 x 180, no header, rows 24 high, one column 516 wide, no focus ring.
class ZorviSavedConnectionTableView final : public QTableView {
    Q_OBJECT
public:
    explicit ZorviSavedConnectionTableView(QWidget* parent = nullptr);

    [[nodiscard]] qint64 explicitSelectionRow() const { return explicitSelectionRow_; }
    void setExplicitSelectionRow(qint64 row) { explicitSelectionRow_ = row; }
    [[nodiscard]] ZorviAlertDialog* modalAlert() const { return modalAlert_; }
    void setModalAlert(ZorviAlertDialog* alert) { modalAlert_ = alert; }

    // The row the picker answers with: explicitSelectionRow when it is 0 or more, else the selected row.
    [[nodiscard]] int chosenRow() const;

public slots:
    // Ends the hosting alert as if its first button ("Open") had been pressed.
    void openSelectedRow();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    // A row reached with the keyboard counts like a clicked one.
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;

private:
    qint64 explicitSelectionRow_ = 0;
    QPointer<ZorviAlertDialog> modalAlert_;
};

} // namespace zorviftp::app
