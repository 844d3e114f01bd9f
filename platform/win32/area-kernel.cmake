# Kernel objects and waits, critical sections, threads and TLS, processes, message queues, ticks.
list(APPEND QZWIN32_SOURCES src/kernel.cpp src/critical_section.cpp src/thread.cpp src/process.cpp
  src/message.cpp src/tick.cpp)
