// A fresh working directory for every test, under the process's temporary
// folder, so that a test sees no file of the tests before it whether its
// binary runs one test or all of them in one process.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <unistd.h>

class FolderPerTest : public ::testing::EmptyTestEventListener {
  public:
    // entered(dir) runs once the test's directory is the working directory.
    explicit FolderPerTest(std::string root, std::function<void(const std::string&)> entered = {})
        : root_(std::move(root)), entered_(std::move(entered)) {}

    void OnTestStart(const ::testing::TestInfo& test) override {
        const std::string dir =
            root_ + "/" + std::to_string(++count_) + "." + test.test_suite_name() + "." + test.name();
        std::filesystem::create_directories(dir);
        if (chdir(dir.c_str()) != 0) std::perror("cannot enter the test's working directory");
        if (entered_) entered_(dir);
    }
    void OnTestEnd(const ::testing::TestInfo&) override {
        if (chdir(root_.c_str()) != 0) std::perror("cannot leave the test's working directory");
    }

  private:
    std::string root_;
    std::function<void(const std::string&)> entered_;
    int count_ = 0;
};
