// The accessory of the permissions dialog: nine check boxes (read, write, execute for the owner, the
// group and the others) and the octal value, each following the other as the user changes either; the
// set-user-ID, set-group-ID and sticky bits of the value are kept as they are.
#pragma once

#include <QWidget>

#include <array>
#include <optional>

class QCheckBox;
class QLabel;
class QLineEdit;

namespace zorviftp::app {

class ZorviPermissionsEditor final : public QWidget {
    Q_OBJECT
public:
    // `offersInside`: with the "Apply to everything inside" box, initially off.
    explicit ZorviPermissionsEditor(int mode, bool offersInside, QWidget* parent = nullptr);

    // The mode the value field reads as (octal, or a symbolic text); nothing when it is not one.
    [[nodiscard]] std::optional<int> mode() const;
    [[nodiscard]] bool applyInside() const;

    // The box of a permission bit (0400 owner read ... 0001 others execute); null for other values.
    [[nodiscard]] QCheckBox* boxFor(int bit) const;
    [[nodiscard]] QLineEdit* valueField() const { return value_; }
    [[nodiscard]] QCheckBox* applyInsideBox() const { return inside_; }

    // The value as the field shows it: three octal digits, four when a special bit is set.
    [[nodiscard]] static QString octalText(int mode);

private:
    void boxesChanged();
    void valueEdited();
    void showBoxes(int mode);

    std::array<QCheckBox*, 9> boxes_{}; // owner read first, others execute last
    QLineEdit* value_ = nullptr;
    QCheckBox* inside_ = nullptr;
    int specialBits_ = 0;
};

} // namespace zorviftp::app
