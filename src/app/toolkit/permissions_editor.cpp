// The permissions editor: the boxes and the value field in step.
#include "app/toolkit/permissions_editor.h"

#include "protocol/permission_mode.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace zorviftp::app {
namespace {

// Builds a three-by-three grid of check boxes above a text field and keeps both showing one
// permission mode. The text is what counts: mode() parses it and never looks at the boxes. A
// toggled box goes through boxesChanged(), which rewrites the text, and typing goes through
// valueEdited(), which resets the boxes when the text parses. specialBits_ carries the bits that
// have no box, so a toggle does not lose them. Neither direction sets off the other, because
// showBoxes() blocks the boxes' signals and setText() does not emit textEdited.
constexpr int kPermissionBits = 0777;
constexpr int kSpecialBits = 07000;

// The bit of box `index`: owner read (0400) is box 0, others execute (0001) box 8.
int bitOf(std::size_t index) {
    // Box 4 gives 0400 >> 4, which is 020, group write.
    return 0400 >> static_cast<int>(index);
}

} // namespace

ZorviPermissionsEditor::ZorviPermissionsEditor(int mode, bool offersInside, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("permissionsEditor"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);

    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(18);
    grid->setVerticalSpacing(6);
    const char* columns[] = {"Read", "Write", "Execute"};
    const char* rows[] = {"Owner", "Group", "Others"};
    const char* names[] = {"ownerRead",    "ownerWrite", "ownerExecute", "groupRead",    "groupWrite",
                           "groupExecute", "othersRead", "othersWrite",  "othersExecute"};
    for (int c = 0; c < 3; ++c) {
        grid->addWidget(new QLabel(QString::fromLatin1(columns[c]), this), 0, c + 1, Qt::AlignHCenter);
    }
    for (int r = 0; r < 3; ++r) {
        grid->addWidget(new QLabel(QString::fromLatin1(rows[r]), this), r + 1, 0);
        for (int c = 0; c < 3; ++c) {
            const auto index = static_cast<std::size_t>(r * 3 + c);
            auto* box = new QCheckBox(this);
            box->setObjectName(QString::fromLatin1(names[index]));
            box->setAccessibleName(QStringLiteral("%1 %2").arg(QString::fromLatin1(rows[r]),
                                                               QString::fromLatin1(columns[c]).toLower()));
            boxes_[index] = box;
            grid->addWidget(box, r + 1, c + 1, Qt::AlignHCenter);
            connect(box, &QCheckBox::toggled, this, [this] { boxesChanged(); });
        }
    }
    column->addLayout(grid);

    auto* valueRow = new QHBoxLayout;
    valueRow->addWidget(new QLabel(QStringLiteral("Value"), this));
    value_ = new QLineEdit(this);
    value_->setObjectName(QStringLiteral("permissionsValue"));
    value_->setPlaceholderText(QStringLiteral("644 or rwxr-xr-x"));
    value_->setFixedWidth(140);
    valueRow->addWidget(value_);
    valueRow->addStretch(1);
    column->addLayout(valueRow);
    connect(value_, &QLineEdit::textEdited, this, [this] { valueEdited(); });

    if (offersInside) {
        inside_ = new QCheckBox(QStringLiteral("Apply to everything inside"), this);
        // The scripted dialogs find the box by this name, so a rename has to be made in both
        // places.
        inside_->setObjectName(QStringLiteral("applyInsideBox"));
        inside_->setChecked(false);
        column->addWidget(inside_);
    }

    // boxesChanged() starts its sum from these bits, so they have to be stored before the user can
    // toggle a box.
    specialBits_ = mode & kSpecialBits;
    showBoxes(mode);
    value_->setText(octalText(mode));
}

std::optional<int> ZorviPermissionsEditor::mode() const {
    const std::int32_t parsed = protocol::parsePermissionMode(value_->text().toStdString());
    if (parsed == protocol::kInvalidPermissionMode) {
        return std::nullopt;
    }
    return static_cast<int>(parsed);
}

bool ZorviPermissionsEditor::applyInside() const {
    return inside_ != nullptr && inside_->isChecked();
}

// A combined value such as 0600 equals no single box's bit, so the search runs out and gives null.
QCheckBox* ZorviPermissionsEditor::boxFor(int bit) const {
    for (std::size_t index = 0; index < boxes_.size(); ++index) {
        if (bitOf(index) == bit) {
            return boxes_[index];
        }
    }
    return nullptr;
}

QString ZorviPermissionsEditor::octalText(int mode) {
    // The mask drops bits above 07777, so 0100644 shows as 644. Short values are padded with
    // zeros: 7 becomes 007, while 04755 gets four digits and shows as 4755.
    const int digits = (mode & kSpecialBits) != 0 ? 4 : 3;
    return QStringLiteral("%1").arg(mode & (kSpecialBits | kPermissionBits), digits, 8, QLatin1Char('0'));
}

void ZorviPermissionsEditor::boxesChanged() {
    // With 4755 shown, clearing the others execute box joins 04000 with the ticked 0754 and writes
    // 4754.
    int mode = specialBits_;
    for (std::size_t index = 0; index < boxes_.size(); ++index) {
        if (boxes_[index]->isChecked()) {
            mode |= bitOf(index);
        }
    }
    value_->setText(octalText(mode));
}

void ZorviPermissionsEditor::valueEdited() {
    // A value half typed or wrong leaves the boxes as they were; the dialog says so when it is applied.
    if (const std::optional<int> parsed = mode()) {
        specialBits_ = *parsed & kSpecialBits;
        showBoxes(*parsed);
    }
}

void ZorviPermissionsEditor::showBoxes(int mode) {
    for (std::size_t index = 0; index < boxes_.size(); ++index) {
        // Unblocked, the first box to change would call boxesChanged(), which would overwrite the
        // user's text from a half-updated grid.
        const QSignalBlocker quiet(boxes_[index]);
        boxes_[index]->setChecked((mode & bitOf(index)) != 0);
    }
}

} // namespace zorviftp::app
