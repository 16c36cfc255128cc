; Real-mode exceptions and traps of the 286 and later: the vector taken and
; the IP pushed (a fault points at its instruction, prefixes included; a
; trap behind it), from Intel's 286 and 386 manuals.
%include "cputest.inc"
        test_begin "rmfaults"
        mov ds, [cs:scratch_seg]
        mov es, [cs:scratch_seg]

        step "#DE: DIV by zero"
        catch_fault 0
        xor cx, cx
        arm .de1
.de1f:  div cx
        fail "no #DE"
.de1:   expect_fault 0, .de1f

        step "#DE: IDIV overflow, through a prefix"
        mov word [scratch], -1
        mov ax, 8000h
        mov dx, -1
        mov bx, scratch
        arm .de2
.de2f:  es idiv word [bx]
        fail "no #DE"
.de2:   expect_fault 0, .de2f

        step "#DE: AAM 0"
        arm .de3
.de3f:  aam 0
        fail "no #DE"
.de3:   expect_fault 0, .de3f

        step "#DB: single step traps after the instruction behind POPF"
        catch_fault 1
        arm .db1
        pushf
        pop ax
        or ax, TF
        push ax
        popf
        nop
.db1f:  fail "no trap"
.db1:   expect_fault 1, .db1f
        push ds
        mov ds, [cs:_vseg]
        expect word [_v_fault_flags], ax  ; the flags as they were, TF on
        pop ds
        expect_flags TF, 0

        step "INT3 and INTO trap behind themselves"
        catch_fault 3
        catch_fault 4
        arm .bp
        int3
.bpf:   fail "no INT3"
.bp:    expect_fault 3, .bpf
        mov al, 7Fh
        add al, 1                       ; OF
        arm .of
        into
.off:   fail "no INTO"
.of:    expect_fault 4, .off
        mov al, 1
        add al, 1                       ; no OF: INTO does nothing
        arm .of2
        into
        pass
        jmp .of3
.of2:   fail "INTO without OF"
.of3:

        step "#BR: BOUND outside its range"
        catch_fault 5
        mov word [scratch], 10
        mov word [scratch + 2], 20
        mov ax, 20                      ; the upper bound is inside
        arm .br0
        bound ax, [scratch]
        pass
        jmp .br1
.br0:   fail "BOUND faulted inside its range"
.br1:   mov ax, 21
        arm .br2
.br2f:  bound ax, [scratch]
        fail "no #BR"
.br2:   expect_fault 5, .br2f

        step "#UD: an opcode of no instruction"
        catch_fault 6
        arm .ud
.udf:   db 0Fh, 0FFh
        fail "no #UD"
.ud:    expect_fault 6, .udf

        step "#GP: a word at offset FFFFh"
        catch_fault 13
        mov bx, 0FFFFh
        arm .gp
.gpf:   mov ax, [bx]
        fail "no #GP"
.gp:    expect_fault 13, .gpf

        step "INT n with its vector"
        catch_fault 40h
        arm .int
        int 40h
.intf:  fail "no INT 40h"
.int:   expect_fault 40h, .intf

        test_end
