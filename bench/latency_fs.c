/* latency_fs: a FUSE passthrough of a directory that answers every lookup
 * and getattr after a fixed delay, as a NAS mount does after its round trip.
 *
 *   latency_fs SOURCE MOUNTPOINT DELAY_US [FUSE options]
 *
 * Everything else (open, read, write, readdir, ...) passes straight through
 * to SOURCE. The kernel keeps a looked-up name for entry_timeout (the
 * benchmark passes its own), so a file costs one delay per scan, as on NFS.
 * Unmount with `fusermount3 -u MOUNTPOINT`.
 *
 * The requests it has answered so far are read from the file
 * "/.latency_fs_counts" of the mount, never listed and never counted:
 * "lookups N opens N reads N releases N" (lookups with getattrs). */
#define FUSE_USE_VERSION 31
#define _GNU_SOURCE

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <fuse.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <time.h>
#include <unistd.h>

static int source_fd = -1;
static long delay_ns = 0;

static const char counts_path[] = "/.latency_fs_counts";
static unsigned long lookups, opens, reads, releases; /* atomically added */
#define COUNT(counter) __atomic_add_fetch(&(counter), 1, __ATOMIC_RELAXED)
#define FETCH(counter) __atomic_load_n(&(counter), __ATOMIC_RELAXED)
/* The counts file's handle: no descriptor of the source has it. */
#define COUNTS_FH ((uint64_t)-1)

static int is_counts(const char *path) { return strcmp(path, counts_path) == 0; }

/* FUSE paths start with "/": relative to the source directory. */
static const char *rel(const char *path) { return path[1] ? path + 1 : "."; }

static void delay(void) {
  struct timespec left = {delay_ns / 1000000000L, delay_ns % 1000000000L};
  while (nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}

static void *lat_init(struct fuse_conn_info *conn, struct fuse_config *cfg) {
  (void)conn;
  cfg->use_ino = 1;
  prctl(PR_SET_TIMERSLACK, 1UL); /* the delay as asked, not 50 us more */
  return NULL;
}

static int lat_getattr(const char *path, struct stat *st, struct fuse_file_info *fi) {
  if (is_counts(path)) {
    memset(st, 0, sizeof *st);
    st->st_mode = S_IFREG | 0444;
    st->st_nlink = 1;
    return 0;
  }
  COUNT(lookups);
  delay();
  if (fi) return fstat((int)fi->fh, st) == 0 ? 0 : -errno;
  return fstatat(source_fd, rel(path), st, AT_SYMLINK_NOFOLLOW) == 0 ? 0 : -errno;
}

static int lat_readlink(const char *path, char *buf, size_t size) {
  const ssize_t n = readlinkat(source_fd, rel(path), buf, size - 1);
  if (n < 0) return -errno;
  buf[n] = '\0';
  return 0;
}

static int lat_readdir(const char *path, void *buf, fuse_fill_dir_t fill, off_t offset,
                       struct fuse_file_info *fi, enum fuse_readdir_flags flags) {
  (void)offset;
  (void)fi;
  (void)flags;
  const int fd = openat(source_fd, rel(path), O_RDONLY | O_DIRECTORY);
  if (fd < 0) return -errno;
  DIR *dir = fdopendir(fd);
  if (!dir) {
    close(fd);
    return -errno;
  }
  for (struct dirent *entry; (entry = readdir(dir)) != NULL;) {
    if (fill(buf, entry->d_name, NULL, 0, 0)) break;
  }
  closedir(dir);
  return 0;
}

static int lat_open(const char *path, struct fuse_file_info *fi) {
  if (is_counts(path)) {
    fi->fh = COUNTS_FH;
    fi->direct_io = 1; /* every read asks again, whatever size getattr said */
    return 0;
  }
  COUNT(opens);
  const int fd = openat(source_fd, rel(path), fi->flags & ~O_NOFOLLOW);
  if (fd < 0) return -errno;
  fi->fh = (uint64_t)fd;
  return 0;
}

static int lat_create(const char *path, mode_t mode, struct fuse_file_info *fi) {
  const int fd = openat(source_fd, rel(path), fi->flags | O_CREAT, mode);
  if (fd < 0) return -errno;
  fi->fh = (uint64_t)fd;
  return 0;
}

static int lat_read(const char *path, char *buf, size_t size, off_t offset,
                    struct fuse_file_info *fi) {
  (void)path;
  if (fi->fh == COUNTS_FH) {
    char text[160];
    const int length = snprintf(text, sizeof text, "lookups %lu opens %lu reads %lu releases %lu\n",
                                FETCH(lookups), FETCH(opens), FETCH(reads), FETCH(releases));
    if (offset >= length) return 0;
    const size_t n = (size_t)(length - offset) < size ? (size_t)(length - offset) : size;
    memcpy(buf, text + offset, n);
    return (int)n;
  }
  COUNT(reads);
  const ssize_t n = pread((int)fi->fh, buf, size, offset);
  return n < 0 ? -errno : (int)n;
}

static int lat_write(const char *path, const char *buf, size_t size, off_t offset,
                     struct fuse_file_info *fi) {
  (void)path;
  const ssize_t n = pwrite((int)fi->fh, buf, size, offset);
  return n < 0 ? -errno : (int)n;
}

static int lat_truncate(const char *path, off_t size, struct fuse_file_info *fi) {
  if (fi) return ftruncate((int)fi->fh, size) == 0 ? 0 : -errno;
  const int fd = openat(source_fd, rel(path), O_WRONLY);
  if (fd < 0) return -errno;
  const int result = ftruncate(fd, size) == 0 ? 0 : -errno;
  close(fd);
  return result;
}

static int lat_unlink(const char *path) {
  return unlinkat(source_fd, rel(path), 0) == 0 ? 0 : -errno;
}

static int lat_release(const char *path, struct fuse_file_info *fi) {
  (void)path;
  if (fi->fh == COUNTS_FH) return 0;
  COUNT(releases);
  close((int)fi->fh);
  return 0;
}

static int lat_statfs(const char *path, struct statvfs *st) {
  (void)path;
  return fstatvfs(source_fd, st) == 0 ? 0 : -errno;
}

static const struct fuse_operations lat_ops = {
    .init = lat_init,
    .getattr = lat_getattr,
    .readlink = lat_readlink,
    .readdir = lat_readdir,
    .open = lat_open,
    .create = lat_create,
    .read = lat_read,
    .write = lat_write,
    .truncate = lat_truncate,
    .unlink = lat_unlink,
    .release = lat_release,
    .statfs = lat_statfs,
};

int main(int argc, char **argv) {
  if (argc < 4) {
    fprintf(stderr, "usage: latency_fs SOURCE MOUNTPOINT DELAY_US [FUSE options]\n");
    return 2;
  }
  source_fd = open(argv[1], O_RDONLY | O_DIRECTORY);
  if (source_fd < 0) {
    perror(argv[1]);
    return 1;
  }
  delay_ns = atol(argv[3]) * 1000L;
  /* fuse_main gets: the program, the mount point, the caller's options. */
  char **fuse_argv = calloc((size_t)argc, sizeof *fuse_argv);
  int fuse_argc = 0;
  fuse_argv[fuse_argc++] = argv[0];
  fuse_argv[fuse_argc++] = argv[2];
  for (int i = 4; i < argc; ++i) fuse_argv[fuse_argc++] = argv[i];
  const int result = fuse_main(fuse_argc, fuse_argv, &lat_ops, NULL);
  free(fuse_argv);
  return result;
}
