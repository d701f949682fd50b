#pragma once
#include <random>
#include <string>
#include <vector>

// settings_crash_writer, built beside the tests.
std::string WriterProgram();

// Starts the writer with args, waits for its first completed write (it creates marker then; until then
// there is nothing to interrupt), lets it run on for a random moment of up to 20 ms and kills it hard.
// Fails the test when the writer does not start or never writes.
void KillWriterAfterFirstWrite(const std::vector<std::string>& args, const std::string& marker,
                               std::mt19937& random);

// KillWriterAfterFirstWrite rounds times over, each with its own random moment, and the marker removed
// after the last.
void KillRepeatedly(const std::vector<std::string>& args, const std::string& marker, int rounds);

// The names of the files and folders in folder (UTF-8), sorted.
std::vector<std::string> FolderEntries(const std::string& folder);
