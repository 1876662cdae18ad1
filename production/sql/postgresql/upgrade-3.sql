-- Version 3: allocation without a row that every station updates. Each pool draws its offsets
-- from a sequence of its own, made with the pool (the store makes one for every pool already
-- there before this file runs, with the offsets it has drawn), so the allocation is one INSERT
-- and one synced commit; next_offset is set to the pool's end, so that a program of version 2
-- still running on a station finds the pool spent. An offset drawn whose unit
-- never committed was never given to a device: the pool counts it as skipped.

UPDATE morlind_schema SET version = 3;
