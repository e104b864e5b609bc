#pragma once
// The worker check, the first log-in's own checks and loads, and the password
// change, callable without a window: the log-in window passes what was typed
// and applies the focus and layout the routines ask for.

#include <QString>
#include <functional>

// Result of the last modal confirmation (the log-in sets it after a passed
// worker check; the main window reads it after a repeated log-in).
extern bool g_blnDlgOk;

// The built-in superuser: passes every right and workstation check.
inline const QString kSuperUser = QStringLiteral("SUPR");

// This workstation's name, on which the worker's location and the location
// rules rest: the key COMPUTER_NAME of section LIB-DATA of the connection INI
// file (the administrator's setting), else the short host name; always upper
// case. The environment variable CONSIGN_COMPUTER names it before both only
// where the administrator allows it (COMPUTER_FROM_ENV=1 in that section,
// as for several desks on one machine) or the process does
// (subAllowComputerFromEnvironment).
QString strGetComputerName();
void subAllowComputerFromEnvironment(bool allow);

// Where the log-in window puts the focus after a refusal.
enum class LoginFocus { None, User, Password };

// The worker check. `user` is the typed worker number, `pwd` the typed
// password. Returns 0 when the worker passed every step (the log-in state is
// then filled: worker, password, computer, location, rights), -1 when a step
// refused the worker (its message shown) or a query failed (the error shown;
// a table the database lacks or the user name may not read is named, with
// the reason and what to check, as the start says it).
// Without `superUserExempt` SUPR too is refused at a computer it is not bound to.
int blnCheckWorker(const QString& user, const QString& pwd, LoginFocus* focus = nullptr,
                   bool superUserExempt = true);

enum class LoginOutcome {
    Refused,     // message shown; the window stays and the worker may try again
    Passed,      // go on: open the main window (first log-in) or close the window
    ExitProgram, // message shown; the program must end
};

using StatusFn = std::function<void(const QString&)>;

// The first log-in's steps after the worker check: the program right, the
// desk-computer check, then the caches, index parameters, desk files, card
// rule and mail options. `status` receives the status texts.
LoginOutcome intFirstLoginSteps(const StatusFn& status = {});

// Reads the location group of this workstation's location into
// g_varLocaProperty ("" when the location is not listed). 0 read; -1 after the
// database error was shown (g_varLocaProperty unchanged).
int intLoadLocaProperty();

// The log-in action without its window: the worker check and, unless it is a
// repeated log-in, the first log-in's steps. Sets g_blnDlgOk. At the first
// log-in a table of the worker check or the desk check that the database
// lacks or the user name may not read ends the program (ExitProgram) with the
// start's box, as a code table does. `workerKnown`, when given, is called
// at the first log-in once the worker check passed, before the first log-in's
// steps (what the caller begins then runs beside them).
LoginOutcome intLoginAction(const QString& user, const QString& pwd, bool reLogin, const StatusFn& status = {},
                            LoginFocus* focus = nullptr, const std::function<void()>& workerKnown = {});

// Entering the password-change layout: refuses two empty boxes with a warning
// box, else runs the worker check. 0 when the layout may be entered.
int intCheckPasswordChange(const QString& user, const QString& pwd, LoginFocus* focus = nullptr);

// Stores the new password of `user` (upper case, without surrounding blanks)
// over the password the worker check read (g_strWkrPwd), for a worker still
// in service. Refuses a confirmation that differs (ECM510) and an empty new
// password; a failed update or commit is rolled back and reported, and so is
// an update that found no row to write: the worker gone, out of service, or
// the password changed since the check. True when stored.
bool blnSaveNewPassword(const QString& user, const QString& newPwd, const QString& confirm);
