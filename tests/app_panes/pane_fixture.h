// The fixture of the pane tests: panes made with a delegate that records their requests, each pane's
// model watched by Qt's model tester, and an empty folder of the test under the test home.
#pragma once

#include "pane_test_environment.h"
#include "pane_test_support.h"

#include "app/panes/file_pane_controller.h"
#include "support/pane_rows.h"

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QTemporaryDir>

#include <memory>
#include <utility>
#include <vector>

namespace zorviftp::app::testing {

class PaneFixture : public ::testing::Test {
protected:
    // `folderPattern`: the name of the test's folder under the test home, ending in "XXXXXX".
    explicit PaneFixture(QString folderPattern) : folderPattern_(std::move(folderPattern)) {}

    void SetUp() override {
        folder_ = std::make_unique<QTemporaryDir>(testHome() + "/" + folderPattern_);
        ASSERT_TRUE(folder_->isValid());
        root_ = folder_->path();
    }

    std::unique_ptr<ZorviFilePaneController> makePane(bool isRemote) {
        auto pane = std::make_unique<ZorviFilePaneController>(isRemote ? "Remote" : "Local", isRemote);
        pane->setDelegate(&delegate_);
        testers_.push_back(std::make_unique<QAbstractItemModelTester>(
            pane->tableModel(), QAbstractItemModelTester::FailureReportingMode::Fatal));
        return pane;
    }

    QString root_;
    RecordingPaneDelegate delegate_;
    std::unique_ptr<QTemporaryDir> folder_;
    std::vector<std::unique_ptr<QAbstractItemModelTester>> testers_;

private:
    QString folderPattern_;
};

} // namespace zorviftp::app::testing
