// Turns fuzz input into request frames for a handler's method table, so that
// the fuzzer reaches past name matching into the back end with argument
// values it can steer: small numbers (handles, indexes, capability ids) cost
// one byte, any 32-bit value five.
//
// Input, request after request (at most maxRequests):
//   one byte: the method, (byte & 0x7F) modulo (table size + 2); the first
//     extra index sends a free name (a length byte and its bytes; a name of
//     the table makes that method without arguments), the second is a pause: what was sent before it is answered,
//     then the event loop turns (timers, image checks, downloads) for
//     20 ms x (1 + next byte % 8), at most kMaxPauseMs in all per input;
//     with bit 0x80 set, a second byte k cuts the arguments to
//     k % (count + 2), where count + 1 means all of them and one extra value;
//   then each argument:
//     U32, I32: a byte below 0xF0 is the value itself, otherwise the next four
//       bytes (big endian) are;
//     Handle: as U32, but a value from 1 to 0xEF counts from the last handle
//       issued before this input, so a script names the handles it makes
//       itself whatever ran before it;
//     Bool: the byte as it goes on the wire (any value, not only 0 and 1);
//     Real: a byte below 0xF0 gives byte / 100, otherwise the next eight bytes
//       are the double;
//     Text: a length byte (0xFF: the null string) and that many Latin-1 bytes;
//     Name: a byte below 0xC0 picks one of the target's known names, otherwise
//       a Text follows;
//     ShotPath: a byte picking one of four base paths in the run's own folder,
//       so the back end never writes anywhere else;
//     ModuleDir: a byte picking the modules folder, an empty folder or the
//       null string.
// Input that ends early leaves the remaining values 0 or empty.
#ifndef KL_TESTS_FUZZ_HELPER_REQUESTSCRIPT_H
#define KL_TESTS_FUZZ_HELPER_REQUESTSCRIPT_H

#include <QByteArray>
#include <QDataStream>
#include <QString>
#include <QStringList>
#include <QVector>

#include <cstddef>
#include <cstdint>

enum class Arg { U32, I32, Handle, Bool, Real, Text, Name, ShotPath, ModuleDir };
// Handle: a 32-bit number like Number, naming a new handle when not 0.
enum class Reply { None, Number, Handle, Bool, Point, Size, Strings, Bytes, Ints, Text };

struct MethodSpec {
    const char* name;
    QVector<Arg> args;
    Reply reply;
};

struct Request {
    const MethodSpec* method = nullptr; // null: a name the handler does not know
    QByteArray frame;                   // empty for a pause
    int pauseMs = 0;                    // nonzero: a pause, not a request
};

constexpr int kMaxPauseMs = 320;

// Where the values of path arguments point; all folders belong to the run.
struct ScriptPlaces {
    QString shotFolder;
    QString modulesFolder;
    QString emptyFolder;
    QStringList names;
    quint32 handleBase = 0; // the highest handle issued before this input
};

// Builds one frame: the body as a version-12 big-endian Qt data stream,
// behind its 4-byte length.
class FrameWriter {
public:
    FrameWriter();
    template <typename T>
    FrameWriter& operator<<(const T& value)
    {
        stream << value;
        return *this;
    }
    QByteArray frame() const;

private:
    QByteArray body;
    QDataStream stream;
};

// A request the harness itself sends: the method, found by name (abort when
// the table lacks it), with 32-bit arguments.
Request makeRequest(const QVector<MethodSpec>& methods, const char* name, const QVector<quint32>& numbers);

QVector<Request> decodeScript(const QVector<MethodSpec>& methods, const ScriptPlaces& places,
                              const uint8_t* data, size_t size, int maxRequests);

#endif // KL_TESTS_FUZZ_HELPER_REQUESTSCRIPT_H
