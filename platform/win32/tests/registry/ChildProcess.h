#pragma once
// Runs a function in a forked child process, as a second program sharing the settings would.

#include <sys/wait.h>
#include <unistd.h>

namespace lw::test
{

// Starts the child; Wait() returns its exit code (the function's result), or -1.
class Child
{
  public:
    template <class F> explicit Child(F f)
    {
        m_pid = ::fork();
        if (m_pid == 0)
            ::_exit(f());
    }
    ~Child() { Wait(); }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    int Wait()
    {
        if (m_pid > 0) {
            int status = 0;
            ::waitpid(m_pid, &status, 0);
            m_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            m_pid = -1;
        }
        return m_code;
    }

  private:
    pid_t m_pid = -1;
    int m_code = -1;
};

} // namespace lw::test
