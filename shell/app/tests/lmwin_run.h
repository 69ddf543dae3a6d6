// Runs the program lmwin as a user starts it: a fresh program directory
// made from the build's, its own Windows directory, an input script and
// the run log.
#pragma once

#include <string>
#include <vector>

struct LmwinRun {
    int exit_code = -1;
    std::string log;
    std::string errors; // what the run wrote to standard error
    bool logged(const std::string &line) const;
};

class LmwinHome {
  public:
    LmwinHome(); // copies the program files; runs lmwsetup
    ~LmwinHome();
    const std::string &dir() const { return dir_; }
    std::string prog(const std::string &name) const { return dir_ + "/prog/" + name; }
    bool exists(const std::string &name) const;
    void remove(const std::string &name) const;
    std::vector<std::string> files() const;
    // Starts lmwin with the arguments and script text; waits for its end.
    LmwinRun run(const std::vector<std::string> &args, const std::string &script) const;
    // Starts lmwin reading its input script from script_path (a named pipe
    // lets a test hold it waiting for input) and answers its process id
    // without waiting; -1 when it could not be started.
    int start(const std::vector<std::string> &args, const std::string &script_path) const;
    // Runs lmwsetup (the WIN.INI entry); 0 on success.
    int setup() const;

  private:
    std::string dir_;
};
