/*
 * Hands the journal save to the shared Journal instance; construction and destruction are
 * defaulted.
 */
#include "app/Workspace.h"

#include "core/Journal.h"

Workspace::Workspace() = default;
Workspace::~Workspace() = default;

void Workspace::SauverJournal(const std::string &fileName) const { Journal::Instance().SaveToFile(fileName); }
