// One capability of a simulated object: its description and its value. Plain
// value type; the object that holds it owns it.
#ifndef MAIDSIM_SIMCAP_H
#define MAIDSIM_SIMCAP_H

#include <QByteArray>
#include <QList>
#include <QString>

#include "maid/maid.h"

namespace maidsim {

struct SimCap {
    ULONG id = 0;
    ULONG type = 0;       // kNkMAIDCapType_* or SimCapType
    ULONG operations = 0; // kNkMAIDCapOperation_* bits
    QString description;

    // Boolean, unsigned, integer (two's complement) and the current value of an
    // enumeration.
    quint32 value = 0;
    quint32 defaultValue = 0;

    // Enumerations: 32-bit values or packed strings.
    ULONG elementType = kNkMAIDArrayType_Unsigned;
    QList<quint32> values;
    QByteArray strings;

    QByteArray arrayData; // array capabilities: what the last get announced
    NkMAIDRange range{};
    NkMAIDPoint point{};

    bool can(ULONG op) const { return (operations & op) != 0; }
};

} // namespace maidsim

#endif
