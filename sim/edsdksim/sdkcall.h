// The bookkeeping every SDK entry point does: answer control clients, count the
// call (and whether an autorelease pool was open), apply faults and write the
// journal line.
#ifndef KL_SIM_EDSDKSIM_SDKCALL_H
#define KL_SIM_EDSDKSIM_SDKCALL_H

#include "edsdk/edsdk.h"

#include <QJsonObject>
#include <QJsonValue>

class SdkCall
{
public:
    explicit SdkCall(const char *name);
    ~SdkCall();
    SdkCall(const SdkCall &) = delete;
    SdkCall &operator=(const SdkCall &) = delete;

    SdkCall &arg(const char *key, const QJsonValue &value);
    SdkCall &ref(const char *key, const void *ref);
    SdkCall &out(const char *key, const QJsonValue &value);

    // True when a fault for this call fires (key: property id or command, for faults
    // that name one); *code then holds the code to answer.
    bool fault(EdsError *code);
    bool fault(EdsError *code, quint32 key);

    // What most calls check before their work: a fault, then the output pointer
    // they fill. True when the call ends here; *code then holds its answer,
    // already journaled.
    bool refused(EdsError *code, const void *out);

    // Writes the journal line and answers result.
    EdsError done(EdsError result);

    const char *name() const { return callName; }

private:
    const char *callName;
    qint64 seq;
    int pool;
    bool journaling; // a journal was open when the call began
    QJsonObject args;
    QJsonObject outs;
};

// The name of the SDK call the caller is inside ("" outside any), for handler lines.
const char *currentCall();

// Journal name of a reference: the camera id, "<kind>#<serial>", null or "invalid".
QJsonValue refName(const void *ref);

// Journals one handler call made by the SDK.
void journalCallback(const char *handler, QJsonObject args, EdsError result);

#endif
