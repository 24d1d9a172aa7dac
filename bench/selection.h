// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

#include <span>

// Figures are chosen by name (`--only header-scan`). The numbers are the ones
// docs/benchmarks.md's history counts by, so a number chooses its figure too.
namespace keyblot::bench {

struct FigureName
{
    int number;
    const char *name;
    const char *about;
};

// The figure that given names, by name or number; nullptr when none does.
const FigureName *findFigure(std::span<const FigureName> figures, const QString &given);
// Parses "--only X" for a program whose figures are these: the number chosen, 0 for every
// figure. An unknown X prints the names on standard error and gives -1.
int chosenFigure(std::span<const FigureName> figures, const QString &given);
// One line per figure: its number, its name, what it measures.
void listFigures(std::span<const FigureName> figures);
// Names the figure whose report lines come next (see Figure::figure).
void startFigure(std::span<const FigureName> figures, int number);

} // namespace keyblot::bench
