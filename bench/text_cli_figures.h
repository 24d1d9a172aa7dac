// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

// The text scope's figures taken through keyblot-cli, each in a fresh child process: time
// against the size of one text part (10), peak memory (11, and 15 for millions of pairs in one
// text), the whole-tree commands against a plain read loop (12), and the workers on a slow file
// system and a warm disk (13).
namespace keyblot::bench {

struct CliScale
{
    int pairsMax = 64000;
    int treeFiles = 11000;
    int slowFiles = 800;
    int reps = 5;
};
extern CliScale cliScale;

void figurePairs(const QString &root, const QString &cli);
void figureTextMemory(const QString &root, const QString &cli);
void figurePairsMemory(const QString &root, const QString &cli);
void figureFloor(const QString &root, const QString &cli);
// slowfs: the delaying file system's program; empty when it was not built.
void figureSlowShare(const QString &root, const QString &cli, const QString &slowfs);

} // namespace keyblot::bench
