#pragma once
// The empty base of the entity models.

class BaseEntity {
 public:
  virtual ~BaseEntity() = default;
};
