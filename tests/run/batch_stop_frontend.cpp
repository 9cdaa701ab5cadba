// A stop request in the front end's build of the engine ends the batch after
// the project that was running.
#include <gtest/gtest.h>

#include <string>

#include "project/project.h"
#include "run/qelestart.h"
#include "settings/settings.h"
#include "support/test_files.h"

TEST(BatchDriver, AStopRequestEndsTheBatchAfterTheCurrentProject) {
    const std::string project = read_file(std::string(QEL_SOURCE_DIR) + "/examples/dna/dna.qep");
    write_file("first.qep", project);
    write_file("second.qep", project);
    write_file("qel_run.qes", "[Setting for Calculations]\nTaskNumber=1\nXMLOutput=0\n");
    write_file("qel_run.txt",
               working_dir() + "\nuse_interf_settings\nfirst.qep\n0\n0\nsecond.qep\n0\n0\nend\n");
    // The window thread has told the worker to terminate while work is planned:
    // the first progress report of the run sets the stop flag.
    settings::terminate_requested = [] { return true; };
    settings::global_work_to_do = 1.0;

    EXPECT_EQ(qelestart(working_dir().c_str()), BATCH_SUCCEEDED);
    EXPECT_EQ(PPP->Settings.StopFlag, 1);
    const std::string document = read_file("first.res/first.htm");
    EXPECT_NE(document.find("\nEND OF RUN NUMBER 1 ("), std::string::npos) << document;
    const std::string log = read_file("first.res/Qelevand_log.txt");
    EXPECT_NE(log.find(" WARNING !!! Process stopped by user. The results may be incorrect\n"),
              std::string::npos);
    EXPECT_NE(log.find("Run of first.qep stopped by user\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("Successful run of"), std::string::npos);
    EXPECT_FALSE(file_exists("second.res"));
    EXPECT_EQ(settings::num_proj_done, 1);
}
