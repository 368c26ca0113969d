#ifndef KINOLOOP_BENCH_BENCHREPORT_H
#define KINOLOOP_BENCH_BENCHREPORT_H

#include "helperclient.h"

#include <QString>

#include <functional>
#include <vector>

// What every benchmark shares: the rows of the printed table, where the
// programs are, and how repeated runs are reduced to one figure.

struct Row {
    QString what;
    QString figure;
    QString baseline;
    double ratio;
    QString goal;
    bool met;
};

void addRow(const Row& row);
// One markdown table of every row added, on standard output.
void printTable();
// A line on standard error (progress, or why a benchmark could not run).
void note(const QString& text);

double median(std::vector<double> v);
// Best of five timed runs of `count` after a warm-up of a tenth of that, the
// runs of the figure and its baselines taken in turn: the figures least
// disturbed by other work on the machine, and disturbed alike.
std::vector<double> bestRates(const std::vector<std::function<double(int)>>& runs, int count);

QString benchProgram(const char* name);
QString helperProgram(klhost::HelperClient::Program p);
const char* label(klhost::HelperClient::Program p);

#endif
