#ifndef KINOLOOP_BENCH_BENCHREPORT_H
#define KINOLOOP_BENCH_BENCHREPORT_H

#include "helperclient.h"

#include <QString>

#include <functional>
#include <vector>

// What every benchmark shares: the rows of the printed table, where the
// programs are, and how repeated runs are reduced to one figure.

// What a row's ratio is held to: at least or at most `bound`, or nothing
// (a floor shown for scale).
struct Goal {
    enum Kind { AtLeast, AtMost, None };
    Kind kind;
    double bound;
};

struct Row {
    QString what;
    QString figure;
    QString baseline;
    double ratio;  // notMeasurable() when the figures make none
    Goal goal;
};

// The ratio of two measured figures; notMeasurable() unless both are
// positive: a failed run's negative mark or a zero reading is no figure.
double ratioOf(double numerator, double denominator);
double notMeasurable();

// A row's goal is judged here alone: a ratio that is not measurable is
// printed as such and never meets its goal.
void addRow(const Row& row);
// One markdown table of every row added, on standard output.
void printTable();
// A line on standard error (progress, or why a benchmark could not run).
void note(const QString& text);

double median(std::vector<double> v);
// The widest gap between two runs of the same measurement: a difference of
// two medians smaller than the larger spread of their runs is noise.
double spread(const std::vector<double>& v);
// Best of five timed runs of `count` after a warm-up of a tenth of that, the
// runs of the figure and its baselines taken in turn: the figures least
// disturbed by other work on the machine, and disturbed alike.
std::vector<double> bestRates(const std::vector<std::function<double(int)>>& runs, int count);

QString benchProgram(const char* name);
QString helperProgram(klhost::HelperClient::Program p);
const char* label(klhost::HelperClient::Program p);

#endif
