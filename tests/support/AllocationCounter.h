// Counts calls of the global operator new in a test program, to show that a real-time path
// allocates nothing. A program that links allocation_counter gets the replaced operators.
// [any-thread]: the counter is a relaxed atomic.
#pragma once

namespace vessin::test {

/// Allocations made through any global operator new since the program started.
long allocationCount();

/// Counts the allocations made while it is in scope.
class AllocationScope {
 public:
  AllocationScope() : start_(allocationCount()) {}
  long count() const { return allocationCount() - start_; }

 private:
  long start_;
};

}  // namespace vessin::test
