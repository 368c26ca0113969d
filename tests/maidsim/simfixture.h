// Shared set-up of the simulator tests: the journal and control paths are set
// before the module is first used (it reads them once), and every test starts
// from its own scenario.
#ifndef MAIDSIM_TEST_SIMFIXTURE_H
#define MAIDSIM_TEST_SIMFIXTURE_H

#include <gtest/gtest.h>

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>

#include "simclient.h"

namespace simtest {

QString journalPath();
QString controlPath();
// Journal lines written since the last reset of the fixture.
QList<QJsonObject> journalSince(qint64 offset);
qint64 journalSize();

// Names the rows of a table test after their "name" field.
template <typename Row>
std::string rowName(const ::testing::TestParamInfo<Row>& row)
{
    return row.param.name;
}

} // namespace simtest

class SimTest : public ::testing::Test {
protected:
    void load(const QByteArray& scenario)
    {
        ASSERT_TRUE(sim.loaded());
        ASSERT_EQ(sim.reset(scenario), 0);
        journalStart = simtest::journalSize();
    }
    // The module opened, with its sources opened too when asked.
    NkMAIDObject* openModule()
    {
        module = sim.open(nullptr, NKMAID_MODULE_ID);
        return module;
    }
    QJsonObject reply(const QByteArray& line)
    {
        return QJsonDocument::fromJson(sim.control(line)).object();
    }

    SimClient sim;
    NkMAIDObject* module = nullptr;
    qint64 journalStart = 0;
};

#endif
