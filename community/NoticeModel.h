#pragma once
// The notice loader: made afresh for each call, it fetches the urgent notices
// into the table "urgent_notice" and the launcher's two counts.
//
//   auto model = std::make_shared<NoticeModel>();
//   model->doGetUrgentNoticeWith([](bool ok) { ... });
//   model->doGetCourseAndPeopleCount([](const std::optional<nlohmann::json>& counts) { ... });
//
// THREADS: call on the main thread; each completion runs exactly once, on
// the main thread (offline: at once). The object need not outlive the call.

#include <functional>
#include <optional>

#include <nlohmann/json_fwd.hpp>

#include "core/net/BaseModel.h"

class NoticeModel : public BaseModel {
 public:
  using BoolBlock = std::function<void(bool ok)>;
  using CountBlock = std::function<void(const std::optional<nlohmann::json>& counts)>;

  using BaseModel::BaseModel;

  // GET "%@/device/info!pop.do". With "status" 1 the table is replaced by the
  // answer's "info" notices in one transaction, each keeping the read mark
  // of the stored notice with the same id, and the completion gets true.
  // A failed request, an answer that is no JSON object or a "status" other
  // than 1 leave the table as it was and give false.
  void doGetUrgentNoticeWith(BoolBlock completion);

  // GET "%@/device/stat.do": the answer as a dictionary ("courseCount",
  // "onlineCount"), or nullopt when the request failed or the body is no
  // JSON object.
  void doGetCourseAndPeopleCount(CountBlock completion);
};
