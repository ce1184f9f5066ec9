// The ds_* built-ins reached the way the runner reaches them: through the
// registry, by name, in the probe tool.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

struct ProbeOutput {
    std::string output;
    int status = -1;
};

// Runs probe with the calls as arguments (no shell), collecting its output.
ProbeOutput RunProbe(const std::vector<std::string>& calls) {
    const std::string program = std::string(SWAPEM_BIN_DIR) + "/probe";
    int fds[2];
    if (pipe(fds) != 0) return {};
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(fds[1], 1);
        dup2(fds[1], 2);
        close(fds[0]);
        close(fds[1]);
        std::vector<char*> argv{const_cast<char*>(program.c_str())};
        for (const std::string& c : calls) argv.push_back(const_cast<char*>(c.c_str()));
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    close(fds[1]);
    ProbeOutput run;
    char buffer[4096];
    ssize_t n;
    while ((n = read(fds[0], buffer, sizeof buffer)) > 0) run.output.append(buffer, static_cast<size_t>(n));
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

std::vector<std::string> ResultLines(const std::string& output) {
    std::vector<std::string> lines;
    std::istringstream in(output);
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("= ", 0) == 0) lines.push_back(line);
    return lines;
}

}  // namespace

TEST(DSProbe, MapIsCreatedFilledAndReadBackInOneRun) {
    const ProbeOutput run = RunProbe({
        "ds_map_create()",                      // $1
        "ds_map_add($1, \"lang\", \"en\")",     // $2
        "ds_map_add($1, \"lang\", \"ru\")",     // $3: the key exists
        "ds_map_replace($1, \"score\", 40)",    // $4: added
        "ds_map_find_value($1, \"lang\")",      // $5
        "ds_map_find_value($1, \"score\")",     // $6
        "ds_map_size($1)",                      // $7
        "ds_map_write($1)",                     // $8
        "ds_map_create()",                      // $9
        "ds_map_read($9, $8)",                  // $10
        "ds_map_find_value($9, \"lang\")",      // $11
        "ds_exists($9, 1)",                     // $12
        "ds_map_destroy($1)",                   // $13
        "ds_exists($1, 1)",                     // $14
    });
    ASSERT_EQ(run.status, 0) << run.output;
    const std::vector<std::string> lines = ResultLines(run.output);
    ASSERT_EQ(lines.size(), 14u) << run.output;
    EXPECT_EQ(lines[0], "= real 0");
    EXPECT_EQ(lines[1], "= real 1");
    EXPECT_EQ(lines[2], "= real 0");
    EXPECT_EQ(lines[3], "= real 0");
    EXPECT_EQ(lines[4], "= string \"en\"");
    EXPECT_EQ(lines[5], "= real 40");
    EXPECT_EQ(lines[6], "= real 2");
    EXPECT_EQ(lines[8], "= real 1");
    EXPECT_EQ(lines[10], "= string \"en\"");
    EXPECT_EQ(lines[11], "= real 1");
    EXPECT_EQ(lines[13], "= real 0");
    EXPECT_EQ(run.output.find("ERROR"), std::string::npos);
}

TEST(DSProbe, MissingStructureIsReportedAndTheRunGoesOn) {
    const ProbeOutput run = RunProbe({"ds_list_size(3)", "ds_grid_create(2, 2)", "ds_grid_get($2, 2, 0)", "ds_grid_width($2)"});
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("Data structure with index does not exist."), std::string::npos);
    EXPECT_NE(run.output.find("Grid 0, index out of bounds writing [2,0] - size is [2,2]"), std::string::npos);
    const std::vector<std::string> lines = ResultLines(run.output);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[3], "= real 2");
}
