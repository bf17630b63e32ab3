// Entry point of the test programs that need a QApplication: the offscreen platform unless another one
// is asked for, and a private home with its own XDG folders for every process, so tests that run in
// parallel never share settings, data folders or keyrings. Then GoogleTest runs the tests.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QTemporaryDir home(QDir::tempPath() + "/zorviftp-test-home-XXXXXX");
    if (!home.isValid()) {
        fprintf(stderr, "cannot create a temporary home folder\n");
        return 1;
    }
    const QDir root(home.path());
    const auto makeFolder = [&root](const char* variable, const char* name) {
        root.mkpath(name);
        qputenv(variable, root.filePath(name).toLocal8Bit());
    };
    qputenv("HOME", home.path().toLocal8Bit());
    makeFolder("XDG_DATA_HOME", "data");
    makeFolder("XDG_CONFIG_HOME", "config");
    makeFolder("XDG_CACHE_HOME", "cache");
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) {
        makeFolder("XDG_RUNTIME_DIR", "runtime");
        QFile::setPermissions(root.filePath("runtime"),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    ::testing::InitGoogleTest(&argc, argv);
    QApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
