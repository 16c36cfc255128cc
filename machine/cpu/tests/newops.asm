; Which model this is, the usual way (a 386 cannot set EFLAGS.AC, a 486
; cannot toggle EFLAGS.ID), and that each 486 and Pentium addition runs on
; the models that have it and raises #UD before them.
%include "cputest.inc"
        cpu 686
        test_begin "newops"
        mov ds, [cs:scratch_seg]
        catch_fault 6
        mov dword [scratch], 0
        mov dword [scratch + 4], 0

        step "the model from EFLAGS"
        mov byte [scratch + 16], 3
        pushfd
        pop eax
        mov ecx, eax
        xor eax, 40000h
        push eax
        popfd
        pushfd
        pop eax
        xor eax, ecx
        jz .found
        mov byte [scratch + 16], 4
        mov eax, ecx
        xor eax, 200000h
        push eax
        popfd
        pushfd
        pop eax
        xor eax, ecx
        jz .found
        mov byte [scratch + 16], 5
.found: push ecx
        popfd

; new_op first, instruction: #UD exactly when the model is older than first.
%macro new_op 2+
        arm %%ud
        %2
        mov al, 0
        jmp %%check
%%ud:   mov al, 1
%%check:
        cmp byte [scratch + 16], %1
        setb byte [scratch + 17]
        expect8 al, byte [scratch + 17]
%endmacro
        step "#UD before the model that added it"
        mov ecx, 10h
        new_op 4, bswap edx
        new_op 4, xadd edx, ecx
        new_op 4, cmpxchg [scratch], ecx
        new_op 4, invd
        new_op 4, wbinvd
        new_op 4, invlpg [scratch]
        mov ecx, 10h
        new_op 5, rdmsr
        new_op 5, rdtsc
        new_op 5, cmpxchg8b [scratch]
        new_op 5, cmovz edx, ecx
        xor eax, eax
        new_op 5, cpuid
        test_end
