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
 * The delay is the network's, not this machine's: the answer is found at
 * once and waits in a queue, its thread already back reading the next
 * request, until a timer thread sends it when the delay has passed (a sleep
 * until then, no spin). A share's round trips cost the server's time;
 * holding one of this mount's threads for each made its thread pool, and
 * the threads spinning on the kernel's request queue, the bound. Names are
 * looked up relative to their directory's descriptor: no path is built
 * under a lock.
 *
 * The requests it has answered so far are read from the file
 * "/.latency_fs_counts" of the mount, never listed and never counted:
 * "lookups N opens N reads N releases N" (lookups with getattrs). */
#define FUSE_USE_VERSION 312
#define _GNU_SOURCE

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <fuse_lowlevel.h>
#include <limits.h>
#include <pthread.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <time.h>
#include <unistd.h>

static long delay_ns = 0;
static double entry_timeout = 1.0, attr_timeout = 1.0, negative_timeout = 0.0;

static const char counts_name[] = ".latency_fs_counts";
static unsigned long lookups, opens, reads, releases; /* atomically added */
#define COUNT(counter) __atomic_add_fetch(&(counter), 1, __ATOMIC_RELAXED)
#define FETCH(counter) __atomic_load_n(&(counter), __ATOMIC_RELAXED)
/* The counts file's node id and handle: no node or descriptor has them. */
#define COUNTS_INO ((fuse_ino_t)-2)
#define COUNTS_FH ((uint64_t)-1)

/* ---- Nodes: one per source inode the kernel holds. A directory keeps an
 * O_PATH descriptor, anything else its name in its directory, so a file
 * costs no descriptor and a name is looked up relative to one. */

struct node {
  int fd; /* a directory's; -1 else */
  struct node *parent;
  char *name;
  dev_t dev;
  ino_t ino;
  uint64_t nlookup, children; /* under table_lock */
  int hashed;                 /* found by dev and ino: not unlinked */
  struct node *next;
};

static struct node root = {.fd = -1};
enum { kBuckets = 1 << 16 };
static struct node *table[kBuckets];
static pthread_mutex_t table_lock = PTHREAD_MUTEX_INITIALIZER;

static size_t bucket(dev_t dev, ino_t ino) { return (size_t)(ino ^ dev * 0x9e3779b9u) % kBuckets; }

static struct node *node_of(fuse_ino_t ino) {
  return ino == FUSE_ROOT_ID ? &root : (struct node *)(uintptr_t)ino;
}
static fuse_ino_t id_of(struct node *node) {
  return node == &root ? FUSE_ROOT_ID : (fuse_ino_t)(uintptr_t)node;
}

static void unhash(struct node *node) {
  if (!node->hashed) return;
  struct node **slot = &table[bucket(node->dev, node->ino)];
  while (*slot != node) slot = &(*slot)->next;
  *slot = node->next;
  node->hashed = 0;
}

/* The node of `name` in `parent` with `st` (and `fd`, taken over, for a
 * directory), its lookup count raised; NULL when memory ran out. */
static struct node *hold_node(struct node *parent, const char *name, const struct stat *st,
                              int fd) {
  pthread_mutex_lock(&table_lock);
  struct node **slot = &table[bucket(st->st_dev, st->st_ino)];
  struct node *node = *slot;
  while (node && (node->dev != st->st_dev || node->ino != st->st_ino)) node = node->next;
  if (!node && (node = calloc(1, sizeof *node)) != NULL) {
    if ((node->name = strdup(name)) == NULL) {
      free(node);
      node = NULL;
    } else {
      node->fd = fd;
      fd = -1;
      node->parent = parent;
      if (parent != &root) ++parent->children;
      node->dev = st->st_dev;
      node->ino = st->st_ino;
      node->hashed = 1;
      node->next = *slot;
      *slot = node;
    }
  }
  if (node) ++node->nlookup;
  pthread_mutex_unlock(&table_lock);
  if (fd >= 0) close(fd);
  return node;
}

static void forget_node(struct node *node, uint64_t n) {
  pthread_mutex_lock(&table_lock);
  node->nlookup -= n < node->nlookup ? n : node->nlookup;
  /* A node goes with the kernel's last reference and its last child. */
  while (node != &root && node->nlookup == 0 && node->children == 0) {
    struct node *parent = node->parent;
    unhash(node);
    if (node->fd >= 0) close(node->fd);
    free(node->name);
    free(node);
    if (parent != &root) --parent->children;
    node = parent;
  }
  pthread_mutex_unlock(&table_lock);
}

static int stat_node(struct node *node, struct stat *st) {
  const int done = node->fd >= 0
                       ? fstatat(node->fd, "", st, AT_EMPTY_PATH | AT_SYMLINK_NOFOLLOW)
                       : fstatat(node->parent->fd, node->name, st, AT_SYMLINK_NOFOLLOW);
  return done == 0 ? 0 : errno;
}

static int open_node(struct node *node, int flags) {
  flags &= ~O_NOFOLLOW;
  return node->fd >= 0 ? openat(node->fd, ".", flags) : openat(node->parent->fd, node->name, flags);
}

/* ---- Delayed answers: one queue per timer thread, in the order asked. */

enum answer_kind { kEntry, kCreate, kAttr, kError };

struct answer {
  fuse_req_t req;
  enum answer_kind kind;
  struct timespec due;
  int error;
  struct node *node; /* held for the entry answered, if any */
  struct fuse_entry_param entry;
  struct fuse_file_info fi;
  struct answer *next;
};

struct answer_queue {
  pthread_mutex_t lock;
  pthread_cond_t ready;
  struct answer *head, *tail;
};

enum { kTimers = 4 };
static struct answer_queue queues[kTimers];
static unsigned queue_turn; /* atomically added */

static void send_answer(struct answer *a) {
  int failed = 0;
  switch (a->kind) {
    case kEntry:
      failed = fuse_reply_entry(a->req, &a->entry);
      break;
    case kCreate:
      failed = fuse_reply_create(a->req, &a->entry, &a->fi);
      if (failed) close((int)a->fi.fh);
      break;
    case kAttr:
      fuse_reply_attr(a->req, &a->entry.attr, attr_timeout);
      break;
    case kError:
      fuse_reply_err(a->req, a->error);
      break;
  }
  /* A caller gone before its answer never holds the node. */
  if (failed && a->node) forget_node(a->node, 1);
  free(a);
}

static int due_by(const struct timespec *due, const struct timespec *now) {
  return now->tv_sec > due->tv_sec || (now->tv_sec == due->tv_sec && now->tv_nsec >= due->tv_nsec);
}

static void *timer_main(void *arg) {
  struct answer_queue *q = arg;
  pthread_mutex_lock(&q->lock);
  for (;;) {
    while (!q->head) pthread_cond_wait(&q->ready, &q->lock);
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    if (!due_by(&q->head->due, &now)) {
      /* Later answers come after this one: sleep until it is due. */
      const struct timespec due = q->head->due;
      pthread_mutex_unlock(&q->lock);
      while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &due, NULL) == EINTR) {
      }
      pthread_mutex_lock(&q->lock);
      continue;
    }
    struct answer *ready = q->head, *last = ready;
    while (last->next && due_by(&last->next->due, &now)) last = last->next;
    q->head = last->next;
    if (!q->head) q->tail = NULL;
    last->next = NULL;
    pthread_mutex_unlock(&q->lock);
    while (ready) {
      struct answer *next = ready->next;
      send_answer(ready);
      ready = next;
    }
    pthread_mutex_lock(&q->lock);
  }
  return NULL;
}

/* Sends `a` once the delay has passed since now. */
static void answer_later(struct answer *a) {
  if (delay_ns == 0) {
    send_answer(a);
    return;
  }
  struct answer_queue *q = &queues[__atomic_fetch_add(&queue_turn, 1, __ATOMIC_RELAXED) % kTimers];
  pthread_mutex_lock(&q->lock);
  clock_gettime(CLOCK_MONOTONIC, &a->due);
  a->due.tv_nsec += delay_ns % 1000000000L;
  a->due.tv_sec += delay_ns / 1000000000L + a->due.tv_nsec / 1000000000L;
  a->due.tv_nsec %= 1000000000L;
  if (q->tail)
    q->tail->next = a;
  else
    q->head = a;
  q->tail = a;
  pthread_cond_signal(&q->ready);
  pthread_mutex_unlock(&q->lock);
}

static struct answer *new_answer(fuse_req_t req, enum answer_kind kind) {
  struct answer *a = calloc(1, sizeof *a);
  if (a) {
    a->req = req;
    a->kind = kind;
  }
  return a;
}

/* An entry for `name` in `parent` (its node held), or an error, later. */
static void answer_entry(fuse_req_t req, fuse_ino_t parent, const char *name,
                         enum answer_kind kind, const struct fuse_file_info *fi) {
  struct answer *a = new_answer(req, kind);
  if (!a) {
    if (kind == kCreate) close((int)fi->fh);
    fuse_reply_err(req, ENOMEM);
    return;
  }
  COUNT(lookups);
  if (fi) a->fi = *fi;
  struct node *dir = node_of(parent);
  struct stat st;
  int fd = -1;
  if (fstatat(dir->fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0 ||
      (S_ISDIR(st.st_mode) &&
       (fd = openat(dir->fd, name, O_PATH | O_DIRECTORY | O_NOFOLLOW)) < 0)) {
    const int error = errno;
    if (kind == kCreate) close((int)fi->fh);
    if (error == ENOENT && kind == kEntry && negative_timeout > 0) {
      a->entry.entry_timeout = negative_timeout; /* node id 0: remembered as absent */
    } else {
      a->kind = kError;
      a->error = error;
    }
  } else if ((a->node = hold_node(dir, name, &st, fd)) == NULL) {
    if (kind == kCreate) close((int)fi->fh);
    a->kind = kError;
    a->error = ENOMEM;
  } else {
    a->entry.ino = id_of(a->node);
    a->entry.attr = st;
    a->entry.attr_timeout = attr_timeout;
    a->entry.entry_timeout = entry_timeout;
  }
  answer_later(a);
}

static void answer_attr(fuse_req_t req, fuse_ino_t ino, struct fuse_file_info *fi) {
  struct answer *a = new_answer(req, kAttr);
  if (!a) {
    fuse_reply_err(req, ENOMEM);
    return;
  }
  COUNT(lookups);
  const int failed = fi ? (fstat((int)fi->fh, &a->entry.attr) == 0 ? 0 : errno)
                        : stat_node(node_of(ino), &a->entry.attr);
  if (failed) {
    a->kind = kError;
    a->error = failed;
  }
  answer_later(a);
}

/* ---- The counts file. */

static void counts_attr(struct stat *st) {
  memset(st, 0, sizeof *st);
  st->st_ino = COUNTS_INO;
  st->st_mode = S_IFREG | 0444;
  st->st_nlink = 1;
}

/* ---- The operations. */

static struct fuse_conn_info_opts *conn_opts;

static void lat_init(void *userdata, struct fuse_conn_info *conn) {
  (void)userdata;
  fuse_apply_conn_info_opts(conn_opts, conn);
  prctl(PR_SET_TIMERSLACK, 1UL); /* the delay as asked, not 50 us more */
}

static void lat_lookup(fuse_req_t req, fuse_ino_t parent, const char *name) {
  if (parent == FUSE_ROOT_ID && strcmp(name, counts_name) == 0) {
    struct fuse_entry_param entry = {.ino = COUNTS_INO};
    counts_attr(&entry.attr);
    fuse_reply_entry(req, &entry);
    return;
  }
  answer_entry(req, parent, name, kEntry, NULL);
}

static void lat_forget(fuse_req_t req, fuse_ino_t ino, uint64_t nlookup) {
  if (ino != COUNTS_INO && ino != FUSE_ROOT_ID) forget_node(node_of(ino), nlookup);
  fuse_reply_none(req);
}

static void lat_forget_multi(fuse_req_t req, size_t count, struct fuse_forget_data *forgets) {
  for (size_t i = 0; i < count; ++i) {
    const fuse_ino_t ino = forgets[i].ino;
    if (ino != COUNTS_INO && ino != FUSE_ROOT_ID) forget_node(node_of(ino), forgets[i].nlookup);
  }
  fuse_reply_none(req);
}

static void lat_getattr(fuse_req_t req, fuse_ino_t ino, struct fuse_file_info *fi) {
  if (ino == COUNTS_INO) {
    struct stat st;
    counts_attr(&st);
    fuse_reply_attr(req, &st, 0);
    return;
  }
  answer_attr(req, ino, fi);
}

static void lat_setattr(fuse_req_t req, fuse_ino_t ino, struct stat *attr, int to_set,
                        struct fuse_file_info *fi) {
  if (ino == COUNTS_INO) {
    fuse_reply_err(req, EACCES);
    return;
  }
  if (to_set & FUSE_SET_ATTR_SIZE) {
    const int fd = fi ? (int)fi->fh : open_node(node_of(ino), O_WRONLY);
    if (fd < 0) {
      fuse_reply_err(req, errno);
      return;
    }
    const int failed = ftruncate(fd, attr->st_size) == 0 ? 0 : errno;
    if (!fi) close(fd);
    if (failed) {
      fuse_reply_err(req, failed);
      return;
    }
  }
  answer_attr(req, ino, fi);
}

static void lat_readlink(fuse_req_t req, fuse_ino_t ino) {
  char buf[PATH_MAX + 1];
  const struct node *node = node_of(ino);
  const ssize_t n = node->fd >= 0 ? readlinkat(node->fd, "", buf, sizeof buf - 1)
                                  : readlinkat(node->parent->fd, node->name, buf, sizeof buf - 1);
  if (n < 0) {
    fuse_reply_err(req, errno);
    return;
  }
  buf[n] = '\0';
  fuse_reply_readlink(req, buf);
}

struct open_dir {
  DIR *dir;
  struct dirent *entry; /* read, not yet given */
  off_t offset;
};

static void lat_opendir(fuse_req_t req, fuse_ino_t ino, struct fuse_file_info *fi) {
  struct open_dir *d = calloc(1, sizeof *d);
  const int fd = d ? open_node(node_of(ino), O_RDONLY | O_DIRECTORY) : -1;
  if (fd < 0 || (d->dir = fdopendir(fd)) == NULL) {
    const int error = d ? errno : ENOMEM;
    if (fd >= 0) close(fd);
    free(d);
    fuse_reply_err(req, error);
    return;
  }
  fi->fh = (uint64_t)(uintptr_t)d;
  fuse_reply_open(req, fi);
}

static void lat_readdir(fuse_req_t req, fuse_ino_t ino, size_t size, off_t offset,
                        struct fuse_file_info *fi) {
  (void)ino;
  struct open_dir *d = (struct open_dir *)(uintptr_t)fi->fh;
  char *buf = malloc(size);
  if (!buf) {
    fuse_reply_err(req, ENOMEM);
    return;
  }
  if (offset != d->offset) {
    seekdir(d->dir, offset);
    d->entry = NULL;
    d->offset = offset;
  }
  size_t used = 0;
  for (;;) {
    if (!d->entry) {
      errno = 0;
      d->entry = readdir(d->dir);
      if (!d->entry) {
        if (errno && used == 0) {
          fuse_reply_err(req, errno);
          free(buf);
          return;
        }
        break;
      }
    }
    const struct stat st = {.st_ino = d->entry->d_ino, .st_mode = d->entry->d_type << 12};
    const size_t n =
        fuse_add_direntry(req, buf + used, size - used, d->entry->d_name, &st, d->entry->d_off);
    if (n > size - used) break; /* the next call gives it */
    used += n;
    d->offset = d->entry->d_off;
    d->entry = NULL;
  }
  fuse_reply_buf(req, buf, used);
  free(buf);
}

static void lat_releasedir(fuse_req_t req, fuse_ino_t ino, struct fuse_file_info *fi) {
  (void)ino;
  struct open_dir *d = (struct open_dir *)(uintptr_t)fi->fh;
  closedir(d->dir);
  free(d);
  fuse_reply_err(req, 0);
}

static void lat_open(fuse_req_t req, fuse_ino_t ino, struct fuse_file_info *fi) {
  if (ino == COUNTS_INO) {
    if ((fi->flags & O_ACCMODE) != O_RDONLY) {
      fuse_reply_err(req, EACCES);
      return;
    }
    fi->fh = COUNTS_FH;
    fi->direct_io = 1; /* every read asks again, whatever size getattr said */
    fuse_reply_open(req, fi);
    return;
  }
  COUNT(opens);
  const int fd = open_node(node_of(ino), fi->flags);
  if (fd < 0) {
    fuse_reply_err(req, errno);
    return;
  }
  fi->fh = (uint64_t)fd;
  if (fuse_reply_open(req, fi) != 0) close(fd);
}

static void lat_create(fuse_req_t req, fuse_ino_t parent, const char *name, mode_t mode,
                       struct fuse_file_info *fi) {
  const int fd = openat(node_of(parent)->fd, name, (fi->flags | O_CREAT) & ~O_NOFOLLOW, mode);
  if (fd < 0) {
    fuse_reply_err(req, errno);
    return;
  }
  fi->fh = (uint64_t)fd;
  answer_entry(req, parent, name, kCreate, fi);
}

static void lat_read(fuse_req_t req, fuse_ino_t ino, size_t size, off_t offset,
                     struct fuse_file_info *fi) {
  (void)ino;
  if (fi->fh == COUNTS_FH) {
    char text[160];
    const int length = snprintf(text, sizeof text, "lookups %lu opens %lu reads %lu releases %lu\n",
                                FETCH(lookups), FETCH(opens), FETCH(reads), FETCH(releases));
    const size_t from = offset < length ? (size_t)offset : (size_t)length;
    const size_t n = (size_t)length - from < size ? (size_t)length - from : size;
    fuse_reply_buf(req, text + from, n);
    return;
  }
  COUNT(reads);
  char *buf = malloc(size ? size : 1);
  if (!buf) {
    fuse_reply_err(req, ENOMEM);
    return;
  }
  const ssize_t n = pread((int)fi->fh, buf, size, offset);
  if (n < 0)
    fuse_reply_err(req, errno);
  else
    fuse_reply_buf(req, buf, (size_t)n);
  free(buf);
}

static void lat_write(fuse_req_t req, fuse_ino_t ino, const char *buf, size_t size, off_t offset,
                      struct fuse_file_info *fi) {
  (void)ino;
  const ssize_t n = pwrite((int)fi->fh, buf, size, offset);
  if (n < 0)
    fuse_reply_err(req, errno);
  else
    fuse_reply_write(req, (size_t)n);
}

static void lat_unlink(fuse_req_t req, fuse_ino_t parent, const char *name) {
  const int dir = node_of(parent)->fd;
  struct stat st;
  if (fstatat(dir, name, &st, AT_SYMLINK_NOFOLLOW) != 0 || unlinkat(dir, name, 0) != 0) {
    fuse_reply_err(req, errno);
    return;
  }
  /* Its inode number may come again for another file: no lookup finds it. */
  if (st.st_nlink <= 1) {
    pthread_mutex_lock(&table_lock);
    for (struct node *node = table[bucket(st.st_dev, st.st_ino)]; node; node = node->next) {
      if (node->dev == st.st_dev && node->ino == st.st_ino) {
        unhash(node);
        break;
      }
    }
    pthread_mutex_unlock(&table_lock);
  }
  fuse_reply_err(req, 0);
}

static void lat_release(fuse_req_t req, fuse_ino_t ino, struct fuse_file_info *fi) {
  (void)ino;
  if (fi->fh != COUNTS_FH) {
    COUNT(releases);
    close((int)fi->fh);
  }
  fuse_reply_err(req, 0);
}

static void lat_statfs(fuse_req_t req, fuse_ino_t ino) {
  (void)ino;
  struct statvfs st;
  if (fstatvfs(root.fd, &st) != 0)
    fuse_reply_err(req, errno);
  else
    fuse_reply_statfs(req, &st);
}

static const struct fuse_lowlevel_ops lat_ops = {
    .init = lat_init,
    .lookup = lat_lookup,
    .forget = lat_forget,
    .forget_multi = lat_forget_multi,
    .getattr = lat_getattr,
    .setattr = lat_setattr,
    .readlink = lat_readlink,
    .opendir = lat_opendir,
    .readdir = lat_readdir,
    .releasedir = lat_releasedir,
    .open = lat_open,
    .create = lat_create,
    .read = lat_read,
    .write = lat_write,
    .unlink = lat_unlink,
    .release = lat_release,
    .statfs = lat_statfs,
};

/* The kernel's cache times, -o entry_timeout=S,attr_timeout=S,negative_timeout=S. */
struct timeouts {
  double entry, attr, negative;
};
static const struct fuse_opt timeout_opts[] = {
    {"entry_timeout=%lf", offsetof(struct timeouts, entry), 0},
    {"attr_timeout=%lf", offsetof(struct timeouts, attr), 0},
    {"negative_timeout=%lf", offsetof(struct timeouts, negative), 0},
    FUSE_OPT_END};

int main(int argc, char **argv) {
  if (argc < 4) {
    fprintf(stderr, "usage: latency_fs SOURCE MOUNTPOINT DELAY_US [FUSE options]\n");
    return 2;
  }
  root.fd = open(argv[1], O_RDONLY | O_DIRECTORY);
  if (root.fd < 0) {
    perror(argv[1]);
    return 1;
  }
  delay_ns = atol(argv[3]) * 1000L;
  /* The session gets: the program, the mount point, the caller's options. */
  char **fuse_argv = calloc((size_t)argc, sizeof *fuse_argv);
  int fuse_argc = 0;
  fuse_argv[fuse_argc++] = argv[0];
  fuse_argv[fuse_argc++] = argv[2];
  for (int i = 4; i < argc; ++i) fuse_argv[fuse_argc++] = argv[i];
  struct fuse_args args = FUSE_ARGS_INIT(fuse_argc, fuse_argv);
  struct fuse_cmdline_opts opts;
  int result = 1;
  struct timeouts timeouts = {entry_timeout, attr_timeout, negative_timeout};
  if (fuse_opt_parse(&args, &timeouts, timeout_opts, NULL) != 0 ||
      fuse_parse_cmdline(&args, &opts) != 0 || !opts.mountpoint) {
    fprintf(stderr, "usage: latency_fs SOURCE MOUNTPOINT DELAY_US [FUSE options]\n");
    return 2;
  }
  if ((conn_opts = fuse_parse_conn_info_opts(&args)) == NULL) return 2;
  entry_timeout = timeouts.entry;
  attr_timeout = timeouts.attr;
  negative_timeout = timeouts.negative;
  prctl(PR_SET_TIMERSLACK, 1UL); /* inherited by every thread started from here */
  struct fuse_session *se = fuse_session_new(&args, &lat_ops, sizeof lat_ops, NULL);
  if (se && fuse_set_signal_handlers(se) == 0) {
    if (fuse_session_mount(se, opts.mountpoint) == 0) {
      fuse_daemonize(opts.foreground);
      for (int i = 0; i < kTimers; ++i) {
        pthread_mutex_init(&queues[i].lock, NULL);
        pthread_cond_init(&queues[i].ready, NULL);
        pthread_t timer;
        pthread_create(&timer, NULL, timer_main, &queues[i]);
        pthread_detach(timer);
      }
      if (opts.singlethread) {
        result = fuse_session_loop(se);
      } else {
        struct fuse_loop_config *config = fuse_loop_cfg_create();
        fuse_loop_cfg_set_clone_fd(config, (unsigned)opts.clone_fd);
        fuse_loop_cfg_set_max_threads(config, opts.max_threads);
        result = fuse_session_loop_mt(se, config);
        fuse_loop_cfg_destroy(config);
      }
      fuse_session_unmount(se);
    }
    fuse_remove_signal_handlers(se);
  }
  if (se) fuse_session_destroy(se);
  free(opts.mountpoint);
  fuse_opt_free_args(&args);
  free(fuse_argv);
  return result;
}
