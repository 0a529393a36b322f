/*
 * Keeps the frontend's settings and progress in one heap block of integers that
 * CreateFEVariableTable allocates and FreeFEVariableTable returns. The short overloads work on
 * whichever table gpFEVariables points to; without storage, reads give 0 and writes are dropped.
 */
#include "frontend/fe_variables.h"

#include "frontend/fe_alloc.h"

FEVariableTable gFEVariableTable;
FEVariableTable* gpFEVariables = &gFEVariableTable;

int32_t CreateFEVariableTable(FEVariableTable* table, int32_t count) {
  // A table that still has storage is refused, since overwriting mpValues would lose the block.
  if (!table || table->mpValues || count <= 0) return 0;
  auto* values = static_cast<int32_t*>(FEAlloc(static_cast<size_t>(count) * sizeof(int32_t)));
  if (!values) return 0;
  table->mpValues = values;
  table->mCount = count;
  return 1;
}

int32_t FreeFEVariableTable(FEVariableTable* table) {
  if (!table) return 1;
  FEFree(table->mpValues);
  // With both fields cleared, the table can be created again.
  table->mpValues = nullptr;
  table->mCount = 0;
  return 1;
}

// Reads are bounds-checked too: a stray index reads 0 instead of outside the block.
int32_t GetFEVariable(const FEVariableTable* table, int32_t index) {
  if (!table || !table->mpValues || index < 0 || index >= table->mCount) return 0;
  return table->mpValues[index];
}

void SetFEVariable(FEVariableTable* table, int32_t index, int32_t value, int32_t /*unused*/) {
  if (!table || !table->mpValues || index < 0 || index >= table->mCount) return;
  if (table->mpValues[index] != value) table->mpValues[index] = value;
}

int32_t* GetFEVariableTable() { return gpFEVariables ? gpFEVariables->mpValues : nullptr; }
int32_t GetFEVariable(int32_t index) { return GetFEVariable(gpFEVariables, index); }
void SetFEVariable(int32_t index, int32_t value) { SetFEVariable(gpFEVariables, index, value, 1); }
