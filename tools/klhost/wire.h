#ifndef KLHOST_WIRE_H
#define KLHOST_WIRE_H

#include <QByteArray>
#include <QList>
#include <QPointF>
#include <QSize>
#include <QString>
#include <QVariant>

// The host side of the packet format, written independently of the helper's
// own packet classes so that a fault in one is not hidden by the same fault in
// the other.
namespace klhost {

// One typed value of a request. The wire type is explicit because the same
// number travels as quint32, qint32 or a double depending on the method.
struct Value {
    enum Type { U32, I32, Bool, Double, String, Bytes };
    Type type = U32;
    QVariant v;

    static Value u32(quint32 x) { return {U32, QVariant::fromValue(x)}; }
    static Value i32(qint32 x) { return {I32, QVariant::fromValue(x)}; }
    static Value boolean(bool x) { return {Bool, QVariant::fromValue(x)}; }
    static Value dbl(double x) { return {Double, QVariant::fromValue(x)}; }
    static Value str(const QString& x) { return {String, QVariant::fromValue(x)}; }
    static Value nullStr() { return {String, QVariant::fromValue(QString())}; }
    static Value bytes(const QByteArray& x) { return {Bytes, QVariant::fromValue(x)}; }
};

// The body of a request or event: name first, then the values in order.
QByteArray encodeBody(const QString& name, const QList<Value>& values);
// Length header plus body.
QByteArray frame(const QByteArray& body);

// Reads values of a received body in order; past the end every read yields a
// zero value and ok() turns false.
class Reader {
public:
    explicit Reader(const QByteArray& body);
    quint32 u32();
    qint32 i32();
    bool boolean();
    double dbl();
    QString str();
    QByteArray bytes();
    QPointF pointF();
    QSize size();
    QList<QString> strList();
    QList<int> intList();
    bool atEnd() const;
    bool ok() const;

private:
    QByteArray data;
    int pos = 0;
    bool good = true;
    bool take(int n, QByteArray* out);
};

// A received packet: the raw body, and for events the name already read.
struct Packet {
    QByteArray body;
    Reader reader() const { return Reader(body); }
};

struct Event {
    QString name;
    QByteArray body;     // whole body, name included
    Reader values() const;  // positioned after the name
};

}  // namespace klhost

#endif
