// The cases of a suite folder, and the part of them a run takes (--filter, --shard).
#pragma once

#include "suite/SuiteCase.h"

#include <QString>
#include <vector>

namespace qev::suite {

// Every case in the folder (not its subfolders), by name in byte order of UTF-8: a name with a
// request file or an expected file or both; only the folder's listing is read. Throws SuiteError
// naming the folder when it cannot be listed.
std::vector<SuiteCase> listCases(const QString& folder);

// What a run of the suite takes: the cases of the folder and those of its flows, each subfolder (not
// hidden, not environments/) a flow whose cases are named "FLOW/NAME"; by name in byte order of
// UTF-8, so a flow's cases stand together in name order. Throws SuiteError as listCases.
std::vector<SuiteCase> listSuite(const QString& folder);

// The cases whose names match a wildcard pattern (*, ?, [...]), matched against the whole name; a
// pattern without wildcards matches the names that contain it. Throws SuiteError for a pattern that
// cannot be read.
std::vector<SuiteCase> filterCases(std::vector<SuiteCase> cases, const QString& pattern);

// The k-th (from 1) of n parts: the cases at positions i with i mod n == k - 1. Over k = 1..n
// every case is taken exactly once, and parts differ by at most one case. A flow's cases count as one
// and stay together. Throws SuiteError unless
// 1 <= k <= n.
std::vector<SuiteCase> shardCases(std::vector<SuiteCase> cases, int k, int n);

} // namespace qev::suite
