#pragma once
// A per-user settings store that refuses every save: while a RefusedSettings
// lives, the store's folder is a regular file (permission bits would not stop
// root). The store in force before comes back at the end of the scope.

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace testsupport {

class RefusedSettings {
public:
    RefusedSettings()
        : saved_(qgetenv("CONSIGN_SETTINGS_DIR")),
          hadValue_(qEnvironmentVariableIsSet("CONSIGN_SETTINGS_DIR"))
    {
        QFile f(folder());
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        qputenv("CONSIGN_SETTINGS_DIR", folder().toLocal8Bit());
    }
    ~RefusedSettings()
    {
        if (hadValue_)
            qputenv("CONSIGN_SETTINGS_DIR", saved_);
        else
            qunsetenv("CONSIGN_SETTINGS_DIR");
    }
    RefusedSettings(const RefusedSettings&) = delete;
    RefusedSettings& operator=(const RefusedSettings&) = delete;

    // The file that stands where the settings folder should be.
    QString folder() const { return dir_.filePath("settings"); }

private:
    QTemporaryDir dir_;
    QByteArray saved_;
    bool hadValue_ = false;
};

} // namespace testsupport
