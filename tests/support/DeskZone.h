#pragma once
// The workstation's time zone: the test process's TZ, set for as long as
// the object lives (the zone Qt's local time and the C library follow).

#include <QByteArray>
#include <QtGlobal>

#include <ctime>

class DeskZone {
public:
    explicit DeskZone(const char* zone) : had_(qEnvironmentVariableIsSet("TZ")), old_(qgetenv("TZ")) {
        qputenv("TZ", zone);
        tzset();
    }
    ~DeskZone() {
        if (had_)
            qputenv("TZ", old_);
        else
            qunsetenv("TZ");
        tzset();
    }
    DeskZone(const DeskZone&) = delete;
    DeskZone& operator=(const DeskZone&) = delete;

private:
    bool had_;
    QByteArray old_;
};
