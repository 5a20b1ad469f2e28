/* The floor under pixvue-convert -r -o: the same file work for a tree of PNG files, with no
 * decoding, on a number of threads. The tree is walked as the command walks it (folders in
 * name order, *.png in any letter case, links to folders not followed) and its folders are
 * made again under the output folder; then each thread takes the next file and reads it
 * whole (open, fstat, pread, close) and makes its icon whole-or-nothing as the command
 * does on Linux: an unnamed file in the icon's folder (O_TMPFILE), one pwrite of as many
 * bytes as the icon of that PNG holds (its size from the IHDR chunk), linked to its name
 * and closed (an unnamed file linked straight to its name takes no writer's lock).
 *
 *   file_work_floor THREADS TREE OUT
 *
 * Prints the files done and the seconds: the wall time from the first file read to the last
 * icon linked, and the walk before it. OUT must not exist. */
#define _GNU_SOURCE
#include <ctype.h>
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <stdatomic.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <time.h>
#include <unistd.h>

struct job {
  char *source, *icon, *folder;
};

static struct job *jobs;
static size_t job_count, job_room;
static atomic_size_t next_job;
static atomic_size_t failures;

static double now(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (double)t.tv_sec + (double)t.tv_nsec / 1e9;
}

static char *join(const char *a, const char *b) {
  size_t la = strlen(a), lb = strlen(b);
  char *p = malloc(la + lb + 2);
  memcpy(p, a, la);
  p[la] = '/';
  memcpy(p + la + 1, b, lb + 1);
  return p;
}

static int is_png(const char *name) {
  size_t n = strlen(name);
  return n >= 4 && name[n - 4] == '.' && tolower((unsigned char)name[n - 3]) == 'p' &&
         tolower((unsigned char)name[n - 2]) == 'n' && tolower((unsigned char)name[n - 1]) == 'g';
}

static int by_name(const void *a, const void *b) {
  return strcmp(*(char *const *)a, *(char *const *)b);
}

static void add_job(char *source, const char *out_folder, const char *name) {
  if (job_count == job_room) {
    job_room = job_room ? 2 * job_room : 1024;
    jobs = realloc(jobs, job_room * sizeof *jobs);
  }
  char *icon_name = strdup(name);
  char *dot = strrchr(icon_name, '.');
  strcpy(dot, ".ico"); /* ".png" and ".ico" have one length */
  jobs[job_count].source = source;
  jobs[job_count].icon = join(out_folder, icon_name);
  jobs[job_count].folder = strdup(out_folder);
  free(icon_name);
  ++job_count;
}

static void make_folders(const char *folder);

/* Files first, then folders, each in name order, depth first, as the command does. */
static void walk(const char *folder, const char *out_folder) {
  DIR *dir = opendir(folder);
  if (!dir) return;
  char **files = NULL, **folders = NULL;
  size_t nf = 0, nd = 0;
  struct dirent *e;
  while ((e = readdir(dir)) != NULL) {
    if (strcmp(e->d_name, ".") == 0 || strcmp(e->d_name, "..") == 0) continue;
    if (e->d_type == DT_DIR) {
      folders = realloc(folders, (nd + 1) * sizeof *folders);
      folders[nd++] = strdup(e->d_name);
    } else if ((e->d_type == DT_REG || e->d_type == DT_LNK) && is_png(e->d_name)) {
      files = realloc(files, (nf + 1) * sizeof *files);
      files[nf++] = strdup(e->d_name);
    }
  }
  closedir(dir);
  qsort(files, nf, sizeof *files, by_name);
  qsort(folders, nd, sizeof *folders, by_name);
  if (nf > 0) make_folders(out_folder);
  for (size_t i = 0; i < nf; ++i) {
    add_job(join(folder, files[i]), out_folder, files[i]);
    free(files[i]);
  }
  for (size_t i = 0; i < nd; ++i) {
    char *below = join(folder, folders[i]), *out_below = join(out_folder, folders[i]);
    walk(below, out_below);
    free(below);
    free(out_below);
    free(folders[i]);
  }
  free(files);
  free(folders);
}

/* The folder and the folders above it, as create_directories makes them. */
static void make_folders(const char *folder) {
  if (mkdir(folder, 0777) == 0 || errno == EEXIST) return;
  if (errno != ENOENT) return;
  char *parent = strdup(folder);
  char *slash = strrchr(parent, '/');
  if (slash != NULL && slash != parent) {
    *slash = '\0';
    make_folders(parent);
    mkdir(folder, 0777);
  }
  free(parent);
}

static uint32_t be32(const unsigned char *p) {
  return (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | p[3];
}

static void one_file(const struct job *job, unsigned char **buffer, size_t *room) {
  int fd = open(job->source, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    ++failures;
    return;
  }
  struct stat info;
  if (fstat(fd, &info) != 0 || info.st_size < 33) {
    close(fd);
    ++failures;
    return;
  }
  size_t size = (size_t)info.st_size;
  unsigned char *png = malloc(size);
  ssize_t got = pread(fd, png, size, 0);
  close(fd);
  if (got != (ssize_t)size) {
    free(png);
    ++failures;
    return;
  }
  const uint64_t w = be32(png + 16), h = be32(png + 20);
  free(png);
  const uint64_t icon = 22 + 40 + w * h * 4 + (w + 31) / 32 * 4 * h;
  if (icon > (1u << 30)) {
    ++failures;
    return;
  }
  if (*room < icon) {
    free(*buffer);
    *room = (size_t)icon;
    *buffer = calloc(1, *room);
  }
  int out = open(job->folder, O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
  if (out < 0) {
    ++failures;
    return;
  }
  if (pwrite(out, *buffer, (size_t)icon, 0) != (ssize_t)icon) ++failures;
  char self[64];
  snprintf(self, sizeof self, "/proc/self/fd/%d", out);
  if (linkat(AT_FDCWD, self, AT_FDCWD, job->icon, AT_SYMLINK_FOLLOW) != 0) ++failures;
  close(out);
}

static void *worker(void *unused) {
  (void)unused;
  unsigned char *buffer = NULL;
  size_t room = 0;
  for (size_t i; (i = atomic_fetch_add(&next_job, 1)) < job_count;)
    one_file(&jobs[i], &buffer, &room);
  free(buffer);
  return NULL;
}

int main(int argc, char **argv) {
  if (argc != 4) {
    fprintf(stderr, "usage: file_work_floor THREADS TREE OUT\n");
    return 2;
  }
  const int threads = atoi(argv[1]);
  const double start = now();
  mkdir(argv[3], 0777);
  walk(argv[2], argv[3]);
  const double walked = now();
  pthread_t *ids = calloc((size_t)threads, sizeof *ids);
  for (int t = 1; t < threads; ++t)
    pthread_create(&ids[t], NULL, worker, NULL);
  worker(NULL);
  for (int t = 1; t < threads; ++t)
    pthread_join(ids[t], NULL);
  const double done = now();
  printf("%zu files, %zu failed, %d threads: walk %.4f s, file work %.4f s, in all %.4f s\n",
         job_count, (size_t)failures, threads, walked - start, done - walked, done - start);
  return failures ? 1 : 0;
}
