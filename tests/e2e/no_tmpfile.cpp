// Runs a command as on a file system that cannot make files without a name:
// a seccomp filter makes every open with O_TMPFILE fail with EOPNOTSUPP.
// `no_tmpfile --check` tells (status 0) whether the filter works here.
#include <errno.h>
#include <fcntl.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstddef>
#include <cstdio>
#include <cstring>

namespace {

#if defined(__x86_64__)
constexpr unsigned kArch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
constexpr unsigned kArch = AUDIT_ARCH_AARCH64;
#else
constexpr unsigned kArch = 0;
#endif

// The flag's own bit; O_TMPFILE also holds O_DIRECTORY.
constexpr unsigned kTmpfileBit = O_TMPFILE & ~O_DIRECTORY;

// The low half of argument `n` (little endian).
constexpr unsigned argument(int n) {
  return static_cast<unsigned>(offsetof(seccomp_data, args) + 8 * static_cast<std::size_t>(n));
}

bool install_filter() {
  if (kArch == 0) return false;
  sock_filter filter[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kArch, 1, 0),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_openat, 0, 3),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, argument(2)),
      BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, kTmpfileBit, 0, 1),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EOPNOTSUPP),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  sock_fprog program{};
  program.len = static_cast<unsigned short>(sizeof filter / sizeof filter[0]);
  program.filter = filter;
  return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
         prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: no_tmpfile --check | command [argument...]\n");
    return 2;
  }
  if (!install_filter()) {
    std::perror("no_tmpfile: seccomp");
    return 125;
  }
  if (std::strcmp(argv[1], "--check") == 0) {
    const int fd = open(".", O_TMPFILE | O_RDWR, 0600);
    return fd < 0 && errno == EOPNOTSUPP ? 0 : 1;
  }
  execvp(argv[1], argv + 1);
  std::perror("no_tmpfile: exec");
  return 127;
}
