#pragma once
// A test that moves the process into folders of its own: it starts in the folder it was given and
// leaves the process's current directory as it found it.
#include <gtest/gtest.h>

#include <filesystem>

#include "desktop.h"

class InFolder : public ::testing::Test {
 protected:
  void SetUp() override { saved_ = std::filesystem::current_path(); }
  void TearDown() override { std::filesystem::current_path(saved_); }
  desktop::TempDir dir_;

 private:
  std::filesystem::path saved_;
};
