/*
 * Turns fuzz input bytes into request frames. InputBytes reads the input in compact encodings and
 * yields zero once the input runs out. decodeScript uses each leading byte to choose a method, a
 * free name or a pause, and writeArg encodes each argument from the input and the run's places.
 * FrameWriter writes a big-endian length prefix followed by a QDataStream body, and makeRequest
 * builds fixed requests for the probe and the clean-up.
 */
#include "requestscript.h"

#include <QtEndian>

#include <cstdlib>
#include <cstring>

namespace {

class InputBytes {
public:
    InputBytes(const uint8_t* d, size_t n) : data(d), size(n) {}
    bool atEnd() const { return pos >= size; }
    // Past the end, every read yields 0, so an input that is cut short still decodes into whole
    // values.
    uint8_t byte() { return pos < size ? data[pos++] : 0; }
    // A byte below 0xF0 is the value itself; 0xF0 and above means the next four bytes form the
    // value big-endian. Example: 05 gives 5, and F0 00 00 01 00 gives 256.
    quint32 u32()
    {
        const uint8_t b = byte();
        if (b < 0xF0)
            return b;
        quint32 v = 0;
        for (int i = 0; i < 4; ++i)
            v = v << 8 | byte();
        return v;
    }
    // A byte below 0xF0 gives hundredths, so 150 gives 1.5; otherwise the next eight bytes are the
    // raw bits of a double, which lets NaN and infinities through.
    double real()
    {
        const uint8_t b = byte();
        if (b < 0xF0)
            return b / 100.0;
        quint64 bits = 0;
        for (int i = 0; i < 8; ++i)
            bits = bits << 8 | byte();
        double v;
        std::memcpy(&v, &bits, sizeof v);
        return v;
    }
    // 0xFF gives a null string; any other length reads up to that many bytes, and fewer if the
    // input ends first.
    QString text()
    {
        const uint8_t length = byte();
        if (length == 0xFF)
            return QString();
        QByteArray bytes;
        for (int i = 0; i < length && !atEnd(); ++i)
            bytes.append(char(byte()));
        return QString::fromLatin1(bytes);
    }

private:
    const uint8_t* data;
    size_t size;
    size_t pos = 0;
};

void writeArg(Arg kind, InputBytes& in, const ScriptPlaces& places, FrameWriter& out)
{
    switch (kind) {
    case Arg::U32:
        out << in.u32();
        return;
    case Arg::I32:
        out << qint32(in.u32());
        return;
    case Arg::Handle: {
        const quint32 v = in.u32();
        // Values 1 to 0xEF are offsets from handleBase, so a script can name handles issued since
        // earlier inputs; 0 and long-form values are sent as they are.
        out << (v > 0 && v < 0xF0 ? places.handleBase + v : v);
        return;
    }
    case Arg::Bool:
        out << quint8(in.byte());
        return;
    case Arg::Real:
        out << in.real();
        return;
    case Arg::Text:
        out << in.text();
        return;
    case Arg::Name: {
        const uint8_t pick = in.byte();
        if (pick < 0xC0 && !places.names.isEmpty())
            out << places.names[pick % places.names.size()];
        else
            out << in.text();
        return;
    }
    case Arg::ShotPath:
        // Only four file names exist, so shots from one input can share a name.
        out << places.shotFolder + QStringLiteral("/shot") + QString::number(in.byte() % 4);
        return;
    case Arg::ModuleDir: {
        const uint8_t pick = in.byte() % 3;
        // 0 picks the real modules folder, 1 the empty folder, and 2 a null string.
        out << (pick == 0 ? places.modulesFolder : pick == 1 ? places.emptyFolder : QString());
        return;
    }
    }
}

} // namespace

FrameWriter::FrameWriter() : stream(&body, QIODevice::WriteOnly)
{
    stream.setVersion(12);
    stream.setByteOrder(QDataStream::BigEndian);
}

QByteArray FrameWriter::frame() const
{
    // The prefix is the body's length, not counting the 4 prefix bytes themselves.
    QByteArray out(4, '\0');
    qToBigEndian(qint32(body.size()), out.data());
    return out + body;
}

// Writes every number as a quint32 whatever the method's argument kinds are; a name missing from
// methods aborts.
Request makeRequest(const QVector<MethodSpec>& methods, const char* name, const QVector<quint32>& numbers)
{
    for (const MethodSpec& method : methods) {
        if (qstrcmp(method.name, name) != 0)
            continue;
        FrameWriter out;
        out << QString::fromLatin1(name);
        for (quint32 v : numbers)
            out << v;
        return Request{&method, out.frame()};
    }
    std::abort();
}

QVector<Request> decodeScript(const QVector<MethodSpec>& methods, const ScriptPlaces& places,
                              const uint8_t* data, size_t size, int maxRequests)
{
    QVector<Request> script;
    InputBytes in(data, size);
    int paused = 0;
    while (!in.atEnd() && script.size() < maxRequests) {
        const uint8_t pick = in.byte();
        // The low seven bits choose among the methods plus two extra slots: methods.size() is a
        // free name and methods.size() + 1 is a pause. With 21 methods, pick 0x16 (22) is a pause.
        const int index = (pick & 0x7F) % (methods.size() + 2);
        Request request;
        FrameWriter out;
        if (index == methods.size() + 1) {
            // A pause lasts 20 to 160 ms, cut so that all of a script's pauses total at most
            // kMaxPauseMs; once that total is reached, further pauses come out as 0 and are
            // dropped.
            request.pauseMs = qMin(20 * (1 + in.byte() % 8), kMaxPauseMs - paused);
            paused += request.pauseMs;
            if (request.pauseMs > 0)
                script << request;
            continue;
        }
        if (index == methods.size()) {
            const QString name = in.text();
            // A free name may still be one the handler knows: then it is
            // that method with all its arguments missing.
            for (const MethodSpec& method : methods) {
                if (name == QLatin1String(method.name))
                    request.method = &method;
            }
            out << name;
            request.frame = out.frame();
            script << request;
            continue;
        }
        request.method = &methods[index];
        const int count = request.method->args.size();
        int sent = count;
        bool extra = false;
        // With the high bit set, the next byte chooses how many arguments to send, from none up to
        // all, or all plus one extra u32. Example: with 2 arguments, byte 7 gives 7 % 4 = 3, which
        // is count + 1, so both arguments and an extra value are sent.
        if (pick & 0x80) {
            sent = in.byte() % (count + 2);
            extra = sent == count + 1;
            if (extra)
                sent = count;
        }
        out << QString::fromLatin1(request.method->name);
        for (int i = 0; i < sent; ++i)
            writeArg(request.method->args[i], in, places, out);
        if (extra)
            out << in.u32();
        request.frame = out.frame();
        script << request;
    }
    return script;
}
