#pragma once
// What one answer of a class album holds: its photos and the ids it says
// were deleted (CommunityStore::idsToDelete). Made from the list loader's
// answer by PhotoListViewController::pageOf.

#include <cstdint>
#include <memory>
#include <vector>

class Photo;

struct AlbumPage {
  std::vector<std::shared_ptr<Photo>> photos;
  std::vector<int64_t> deleted;
};
