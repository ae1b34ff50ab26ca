#pragma once

#include "network/InstanceCache.h"
#include "network/QidoRecords.h"
#include "network/SeriesFetcher.h"
#include "platform/MemoryFile.h"

#include <QString>
#include <Qt>

#include <deque>
#include <memory>
#include <optional>
#include <vector>

// The item role of a remote instance in the file list: its index in the series' body order.
inline constexpr int kRemoteIndexRole = Qt::UserRole + 13;

// What the dialog holds of the archives: the instances retrieved (in memory, within the
// cache's bound), the series listed in the file list with its fetcher, and the memory files of
// the last instances loaded, which the loads (and frame steps) read by path.
struct CRemoteSeries {
    // The memory files kept: the one on display and those requested after it.
    static constexpr size_t kKeptFiles = 4;

    network::CInstanceCache cache;
    std::vector<network::RemoteInstance> instances;
    std::unique_ptr<network::CSeriesFetcher> fetcher;
    // Counts the folder-tree selections, so an instance listing for an earlier one is dropped.
    unsigned listing = 0;
    std::optional<size_t> wanted; // the instance selected in the file list
    struct Kept {
        std::unique_ptr<platform::MemoryFile> file;
        QString caption;
    };
    std::deque<Kept> files;
};
