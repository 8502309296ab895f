#pragma once

#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <spawn.h>
#include <string>
#include <unistd.h>
#include <vector>

// Starts stavemark-host with these arguments, its standard output and error going to the given
// files (created or emptied) and the signals it handles at their defaults, as a shell starts it
// (a test run in the background or under nohup would pass them on ignored); returns its process
// id, or -1 when it could not be started. `adjust`, when given, may then change the streams.
inline pid_t StartHost(std::vector<std::string> arguments, const std::filesystem::path& out,
                       const std::filesystem::path& err,
                       const std::function<void(posix_spawn_file_actions_t&)>& adjust = {})
{
  arguments.insert(arguments.begin(), STAVEMARK_HOST_PROGRAM);
  std::vector<char*> argv;
  for (std::string& argument : arguments)
    argv.push_back(argument.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (adjust)
    adjust(actions);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t defaults;
  sigemptyset(&defaults);
  for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGPIPE})
    sigaddset(&defaults, signal);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
  pid_t child = 0;
  const int error = posix_spawn(&child, argv[0], &actions, &attributes, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  return error == 0 ? child : -1;
}
