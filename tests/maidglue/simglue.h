// The glue against the simulated module, loaded from the build's module folder
// through Load_Module exactly as the back end loads a camera module. Each test
// starts the camera world from its own scenario and reads what the glue did in
// the module's journal.
#ifndef KL_TESTS_MAIDGLUE_SIMGLUE_H
#define KL_TESTS_MAIDGLUE_SIMGLUE_H

#include "RefObj.h"

#include <gtest/gtest.h>

#include <QJsonObject>
#include <QStringList>

#include <string>
#include <vector>

using Lines = std::vector<std::string>;

// The simulated module's bundle, and one that passes every call on to it but,
// unlike it, can be unloaded.
extern const QString kSimBundle;
extern const QString kUnloadableBundle;
// Whether the executable of that bundle is loaded in this process.
bool executableLoaded(const QString& bundle);

// A module record loaded from the bundle and opened, its descriptions fetched
// and its procedures installed; null when the bundle could not be loaded. The
// record is calloc'ed: Close_Module, then free().
LPRefObj openSimModule(const QString& bundle = kSimBundle);

class SimGlue : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Loads the scenario (cameras are announced by no event unless it says
    // so), opens the module and starts the journal afresh.
    void start(const char* scenario = "{}");
    // One control command; fails the test unless the simulator accepts it.
    QJsonObject control(const QJsonObject& command);
    void shoot(int camera);
    int pendingWork();

    // Calls since the last mark, one line each: "Open 5", "Close item:0x100",
    // "CapGet 0x823E", "CapSet 0x2=installed", "CapSet 0x823E=0", "Async", ...
    Lines calls() const;
    // Those of them that start with prefix.
    Lines only(const std::string& prefix) const;
    // Completions the module delivered since the mark: "CapStart 0x14 0".
    Lines completions() const;
    void mark();

    LPRefObj add(LPRefObj parent, SLONG id);
    static std::vector<SLONG> ids(LPRefObj parent);

    LPRefObj module = nullptr;
    QStringList log; // qDebug lines since the set-up

private:
    std::vector<QJsonObject> journal() const;
    qint64 m_mark = 0;
    QtMessageHandler m_previous = nullptr;
};

#endif // KL_TESTS_MAIDGLUE_SIMGLUE_H
